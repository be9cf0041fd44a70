/*
 * Checks EditorCore::open_duzezeda against packages built by the test support. A good package,
 * whatever its extension, is decrypted with the editable password and unpacked into a folder of
 * its own under crypt_sys, readable only by its owner. Each way of spoiling a package or the temp
 * folder must bring exactly one message with fixed text, title and icon, must leave
 * loaded_qmf_file empty, and must leave nothing decrypted behind. An empty path resets only the
 * walk state. Two opens of the same package get two separate folders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "package/package.hpp"
#include "studio/editor_core.hpp"
#include "studio_core/editor_test_support.hpp"

namespace fs = std::filesystem;
using brightloom::testing::EditorTest;
using brightloom::testing::write_creative;

namespace brightloom {
namespace {

class EditorOpen : public EditorTest {};

fs::perms mode_of(const fs::path& p) {
  // Masking with perms::all drops the set-user, set-group and sticky bits, so the result can be
  // compared with owner_all alone.
  return fs::status(p).permissions() & fs::perms::all;
}

TEST_F(EditorOpen, PackageIsUnpackedIntoAPrivateWorkFolderWhateverItsName) {
  // The editor always uses the editable password, also for a name without "qmf".
  for (const char* name : {"show.qmf", "show.dat"}) {
    SCOPED_TRACE(name);
    const auto package = good_package(name);
    EditorCore editor(passwords_);
    EXPECT_EQ(editor.open_duzezeda(package.string()), OpenOutcome::kOpened);

    EXPECT_TRUE(asker_.messages.empty());
    EXPECT_EQ(editor.loaded_qmf_file, package.string());
    // A successful open also names the package in startup_file.
    EXPECT_EQ(startup_file, package.string());

    const fs::path folder = editor.temp_folder;
    EXPECT_EQ(folder.parent_path(), crypt_sys());
    // The work folder's name begins with a space.
    EXPECT_EQ(folder.filename().string().front(), ' ');
    EXPECT_EQ(mode_of(crypt_sys()), fs::perms::owner_all);
    EXPECT_EQ(mode_of(folder), fs::perms::owner_all);
    EXPECT_EQ(read_file(folder / "config.xml"), testing::kSampleConfig);
    EXPECT_EQ(read_file(folder / "resource/picture.png"), "picture");
    EXPECT_EQ(read_file(folder / "main.swf"), "FWS movie bytes");
    // The unpacked folder holds only the creative's files, with no tmpfile.zip among them.
    EXPECT_FALSE(fs::exists(folder / "tmpfile.zip"));
    EXPECT_EQ(editor.config_doc.documentElement().nodeName(), "creative");
  }
}

// Each way a package is spoiled for the failure table below.
enum class Broken { kDamaged, kWrongPassword, kMissing, kNotAnArchive, kNoConfig, kBadXml };

struct FailureCase {
  const char* name;
  Broken broken;
  const char* text;
  const char* title;
  Icon icon;
  OpenOutcome outcome;
};

TEST_F(EditorOpen, FailedOpenReportsAndLeavesNothingToSaveOver) {
  // Every decryption failure and every configuration failure unloads the window. Only a package
  // that decrypts to something that is no archive keeps the window, and its report has no icon and
  // its own title.
  const FailureCase cases[] = {
      {"damaged", Broken::kDamaged, "File not compatible. Decryption failed", "Brightloom Vantora",
       Icon::kExclamation, OpenOutcome::kUnloadWindow},
      {"published password", Broken::kWrongPassword, "File not compatible. Decryption failed",
       "Brightloom Vantora", Icon::kExclamation, OpenOutcome::kUnloadWindow},
      {"missing file", Broken::kMissing, "File not compatible. Decryption failed",
       "Brightloom Vantora", Icon::kExclamation, OpenOutcome::kUnloadWindow},
      {"not an archive", Broken::kNotAnArchive, "File was not extracted!", "Extract report",
       Icon::kNone, OpenOutcome::kKeepWindow},
      {"no config.xml", Broken::kNoConfig, "Error in parsing configuration", "Brightloom Vantora",
       Icon::kCritical, OpenOutcome::kUnloadWindow},
      {"broken XML", Broken::kBadXml, "Error in parsing configuration", "Brightloom Vantora",
       Icon::kCritical, OpenOutcome::kUnloadWindow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path package = tmp_ / (std::string(c.name) + ".qmf");
    const fs::path creative = tmp_ / (std::string("creative ") + c.name);
    switch (c.broken) {
      case Broken::kDamaged: {
        write_creative(creative);
        testing::pack_folder(creative, package, passwords_.editable);
        std::string bytes = read_file(package);
        // XOR with 0x55 flips several bits of the middle byte, so a package written with the right
        // password no longer decrypts.
        bytes[bytes.size() / 2] ^= 0x55;
        write_file(package, bytes);
        break;
      }
      case Broken::kWrongPassword:
        write_creative(creative);
        // Packed with the published password, while the editor always tries the editable one.
        testing::pack_folder(creative, package, passwords_.published);
        break;
      case Broken::kMissing:
        // Nothing is written, so the path does not exist when opened.
        break;
      case Broken::kNotAnArchive:
        write_file(tmp_ / "plain.txt", "this is no ZIP archive");
        // The plain text is encrypted with the right password, so decryption succeeds and the
        // failure comes only at extraction.
        testing::encrypt_as_package(tmp_ / "plain.txt", package, passwords_.editable);
        break;
      case Broken::kNoConfig:
        // std::nullopt leaves config.xml out of the creative.
        write_creative(creative, std::nullopt);
        testing::pack_folder(creative, package, passwords_.editable);
        break;
      case Broken::kBadXml:
        // main_swf is never closed, so the XML does not parse.
        write_creative(creative, "<creative><main_swf>main.swf</creative>");
        testing::pack_folder(creative, package, passwords_.editable);
        break;
    }
    const std::string before = fs::exists(package) ? read_file(package) : "";
    asker_.messages.clear();

    EditorCore editor(passwords_);
    EXPECT_EQ(editor.open_duzezeda(package.string()), c.outcome);

    // Exactly one report per failure: no second message follows the first.
    ASSERT_EQ(asker_.messages.size(), 1u);
    EXPECT_EQ(asker_.messages[0].text, c.text);
    EXPECT_EQ(asker_.messages[0].title, c.title);
    EXPECT_EQ(asker_.messages[0].buttons, Buttons::kOk);
    EXPECT_EQ(asker_.messages[0].icon, c.icon);
    // Later saving, publishing and the close question see no open package.
    EXPECT_EQ(editor.loaded_qmf_file, "");
    // Nothing decrypted stays once the failure has been told: this window's close step would
    // never remove it.
    EXPECT_FALSE(editor.temp_folder.empty());
    // temp_folder keeps the name of the folder that was made, but the folder itself is gone and
    // crypt_sys is left empty.
    EXPECT_FALSE(fs::exists(editor.temp_folder));
    EXPECT_TRUE(fs::is_empty(crypt_sys()));
    EXPECT_EQ(fs::exists(package) ? read_file(package) : "", before);
  }
}

TEST_F(EditorOpen, AnUnusableTempFolderIsNamedWithWhatIsWrong) {
  const auto package = good_package();
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string folder;
    std::string reason;
  };
  // Each spoil starts from remove_all, so no case depends on what the previous one left behind.
  const fs::path temp = temp_path_;
  const Case cases[] = {
      {"temp folder missing", [&] { fs::remove_all(temp); }, temp.string(), "does not exist"},
      {"temp folder a file",
       [&] {
         fs::remove_all(temp);
         write_file(temp, "x");
       },
       temp.string(), "is not a folder"},
      {"crypt_sys a link",
       [&] {
         fs::remove_all(temp);
         fs::create_directories(tmp_ / "elsewhere");
         fs::create_directories(temp);
         // crypt_sys is made a symbolic link to another folder, so opening through it would write
         // outside the temp folder.
         fs::create_directory_symlink(tmp_ / "elsewhere", temp / "crypt_sys");
       },
       (temp / "crypt_sys").string(), "is a link, not a folder of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    asker_.messages.clear();
    EditorCore editor(passwords_);
    EXPECT_EQ(editor.open_duzezeda(package.string()), OpenOutcome::kUnloadWindow);
    ASSERT_EQ(asker_.messages.size(), 1u);
    const std::string& text = asker_.messages[0].text;
    // The message quotes the folder and then names the fault, as in "\"<temp>\" does not exist".
    EXPECT_NE(text.find("\"" + c.folder + "\" " + c.reason), std::string::npos) << text;
    EXPECT_EQ(asker_.messages[0].icon, Icon::kExclamation);
    EXPECT_EQ(editor.loaded_qmf_file, "");
    // The link's target stays empty, so nothing was unpacked through the link.
    EXPECT_TRUE(!fs::exists(tmp_ / "elsewhere") || fs::is_empty(tmp_ / "elsewhere"));
  }
}

TEST_F(EditorOpen, EmptyPathOnlyResetsTheWalkState) {
  const auto package = good_package();
  EditorCore editor(passwords_);
  editor.open_duzezeda(package.string());
  const std::string folder = editor.temp_folder;
  startup_file = "/elsewhere/other.qmf";
  // The sample package uses an image at position 2, so there is walk state to clear.
  ASSERT_TRUE(editor.image_used(2));
  for (const char* type : {"image", "slider", "sound", "combo"}) {
    // Position 3 is marked used for every kind, so the reset below has each kind's flag to clear.
    editor.stand(3, *find_panel_kind(type)).used = true;
  }
  editor.last_top = 9000;

  // An empty path returns kNothing. It clears item_count, last_top, every position and every used
  // flag, and shows no message.
  EXPECT_EQ(editor.open_duzezeda(""), OpenOutcome::kNothing);
  EXPECT_EQ(editor.item_count, 0);
  EXPECT_EQ(editor.last_top, 0);
  for (std::int16_t n = 0; n <= 3; ++n) {
    EXPECT_EQ(editor.at(n), nullptr) << n;
    EXPECT_FALSE(editor.image_used(n) || editor.slider_used(n) || editor.sound_used(n) ||
                 editor.combo_used(n));
  }
  // The package, its work folder and startup_file survive the empty open untouched.
  EXPECT_EQ(startup_file, "/elsewhere/other.qmf");
  EXPECT_EQ(editor.loaded_qmf_file, package.string());
  EXPECT_EQ(editor.temp_folder, folder);
  // crypt_sys still holds exactly the one work folder: the empty open neither removed nor created
  // one.
  EXPECT_EQ(std::distance(fs::directory_iterator(crypt_sys()), fs::directory_iterator()), 1);
  EXPECT_TRUE(asker_.messages.empty());
}

TEST_F(EditorOpen, EachOpenMakesANewWorkFolderAndKeepsTheOldOne) {
  const auto package = good_package();
  EditorCore first(passwords_);
  first.open_duzezeda(package.string());
  EditorCore second(passwords_);
  second.open_duzezeda(package.string());

  // A second editor opening the same package does not reuse or clear the first editor's folder.
  EXPECT_NE(first.temp_folder, second.temp_folder);
  EXPECT_TRUE(fs::exists(fs::path(first.temp_folder) / "config.xml"));
  EXPECT_TRUE(fs::exists(fs::path(second.temp_folder) / "config.xml"));
}

}  // namespace
}  // namespace brightloom
