#pragma once

#include <QApplication>

namespace brightloom::testing {

// The test program's QApplication, made by a global test environment (qt_environment.cpp) with
// the Flash runtime prepared first, as `play` does, and destroyed before the process ends.
inline QApplication& qt_app() {
  return *static_cast<QApplication*>(QApplication::instance());
}

}  // namespace brightloom::testing
