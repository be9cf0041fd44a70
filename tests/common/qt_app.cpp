#include "common/qt_app.hpp"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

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
    // Suites that run under an X server keep it: Chromium's GL needs the real platform.
    if (std::getenv("DISPLAY") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Offscreen with a display still set makes Chromium draw with the display's GL, and crash.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::string(platform) == "offscreen") ::unsetenv("DISPLAY");
    app = std::make_unique<QApplication>(argc, argv);
  }
  return *app;
}

bool wait_for(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    // A nested loop with a timer sleeps between polls instead of spinning; windows closed
    // with delete-on-close go as they would in the program's own loop.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

}  // namespace brightloom::testing
