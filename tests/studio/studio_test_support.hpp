#pragma once

#include <QApplication>

#include <filesystem>
#include <string>

#include "common/qt_app.hpp"
#include "platform/flash/flash_view.hpp"
#include "studio_core/editor_test_support.hpp"

namespace brightloom::testing {

// What the editor asks before it lets go of the package open in it.
inline std::string close_question(const std::filesystem::path& package) {
  return "Do you wish to save " + package.string() + " before you exit?";
}

// The editor's fixture with the program's QApplication, for the windows.
class StudioTest : public EditorTest {
 protected:
  // First of this class's members, so that widgets of derived fixtures find the application.
  // The preview's Flash runtime is set up before it, as `studio` does.
  QApplication& app_ = qt_app([] { prepare_flash_runtime(); });

  // The sample creative packed as an editable package at package.
  std::filesystem::path sample_package(const std::filesystem::path& package) {
    pack_folder(BRIGHTLOOM_SOURCE_DIR "/assets/sample", package, passwords_.editable);
    return package;
  }
  std::filesystem::path sample_package() { return sample_package(tmp_ / "sample.qmf"); }
};

}  // namespace brightloom::testing
