/*
 * Checks, for each kind of package, whether open_duzezeda leaves the editor window loaded and
 * shown or unloads and hides it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "studio/frm_editor.hpp"
#include "studio_test_support.hpp"

namespace fs = std::filesystem;
using brightloom::testing::StudioTest;
using brightloom::testing::write_creative;

namespace brightloom {
namespace {

class EditorWindow : public StudioTest {};

TEST_F(EditorWindow, UnloadsItselfWhereTheOpenSaysSo) {
  write_file(tmp_ / "plain.txt", "this is no ZIP archive");
  testing::encrypt_as_package(tmp_ / "plain.txt", tmp_ / "not an archive.qmf", passwords_.editable);
  write_creative(tmp_ / "no config", std::nullopt);
  testing::pack_folder(tmp_ / "no config", tmp_ / "no config.qmf", passwords_.editable);

  struct Case {
    std::string package;
    bool stays_loaded;
  };
  // A missing file and a package without a config unload the window; a package that decrypts but
  // is no archive stays loaded, as a good one does.
  const Case cases[] = {
      {good_package().string(), true},
      {(tmp_ / "missing.qmf").string(), false},
      {(tmp_ / "not an archive.qmf").string(), true},
      {(tmp_ / "no config.qmf").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    frm_editor editor(passwords_);
    editor.Show();
    editor.open_duzezeda(c.package);
    // Loaded and visible are expected to change together in every case.
    EXPECT_EQ(editor.is_loaded(), c.stays_loaded);
    EXPECT_EQ(editor.isVisible(), c.stays_loaded);
  }
}

}  // namespace
}  // namespace brightloom
