#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "platform/flash/flash_view.hpp"

namespace {

// WebEngine must be set up before the application object exists, and the application must go
// before the process ends: left to static destruction it can crash while Chromium still starts.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    brightloom::prepare_flash_runtime(argc_, argv_);
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "test_player_gui";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
