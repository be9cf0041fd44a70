#include <gtest/gtest.h>

#include "common/qt_app.hpp"

namespace {

// Every suite here shows widgets: the application exists before the first test.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { brightloom::testing::qt_app(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
