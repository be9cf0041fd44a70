#pragma once

#include <QApplication>

#include "common/qt_app.hpp"
#include "platform/flash/flash_view.hpp"
#include "studio_core/editor_test_support.hpp"

namespace brightloom::testing {

// The editor's fixture with the program's QApplication, for the windows.
class StudioTest : public EditorTest {
 protected:
  // First of this class's members, so that widgets of derived fixtures find the application.
  // The preview's Flash runtime is set up before it, as `studio` does.
  QApplication& app_ = qt_app([] { prepare_flash_runtime(); });
};

}  // namespace brightloom::testing
