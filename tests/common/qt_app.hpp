#pragma once

#include <QApplication>

#include <functional>

namespace brightloom::testing {

// The test program's QApplication, made on first use and destroyed after the last test: left
// to static destruction, Qt can crash while its own globals (or Chromium) are going. `before`
// runs on the first call only, right before the application object is made (WebEngine and
// the platform plugin are chosen then). Without a platform or a display set, it is "offscreen".
QApplication& qt_app(const std::function<void()>& before = {});

// Runs the event loop until done() holds or timeout_ms has passed; false on the timeout.
bool wait_for(const std::function<bool()>& done, int timeout_ms = 30000);

}  // namespace brightloom::testing
