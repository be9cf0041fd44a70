#include "common/qt_app.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace brightloom::testing {

namespace {

std::unique_ptr<QApplication>& the_app() {
  static std::unique_ptr<QApplication> app;
  return app;
}

class QtAppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { the_app().reset(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace

QApplication& qt_app(const std::function<void()>& before) {
  auto& app = the_app();
  if (!app) {
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    if (before) before();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app = std::make_unique<QApplication>(argc, argv);
  }
  return *app;
}

}  // namespace brightloom::testing
