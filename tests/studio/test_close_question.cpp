#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "package/package.hpp"
#include "panels/file_browser.hpp"
#include "studio/frm_duzezeda.hpp"
#include "studio_test_support.hpp"

namespace fs = std::filesystem;
using brightloom::testing::close_question;
using brightloom::testing::StudioTest;

namespace brightloom {
namespace {

class CloseQuestion : public StudioTest {
 protected:
  // The frame with first.qmf open, and what else "crypt_sys" holds: another work folder and a
  // published package.
  void open_first() {
    startup_file = first_.string();
    frame_.MDIForm_Load();
    frame_.show();
    ASSERT_TRUE(frame_.editor().is_loaded());
    ASSERT_TRUE(asker_.messages.empty());
    first_folder_ = frame_.editor().core.temp_folder;
    write_file(crypt_sys() / " 1.5" / "config.xml", "<r/>");
    write_file(crypt_sys() / "default.yrk", "published");
  }

  // Whether a save has run to its end.
  bool saved() const {
    const auto texts = asker_.texts();
    return std::find(texts.begin(), texts.end(), "Saved!") != texts.end();
  }

  fs::path first_ = good_package("first.qmf");
  fs::path second_ = good_package("second.qmf");
  frm_duzezeda frame_{passwords_};
  std::string first_folder_;
};

struct Case {
  const char* name;
  Answer answer;
  bool goes_on;  // the window closes and what asked for it goes on
};
const Case kAnswers[] = {
    {"Yes", Answer::kYes, true},
    {"No", Answer::kNo, true},
    {"Cancel or a closed box", Answer::kCancel, false},
};

TEST_F(CloseQuestion, IsAskedWithItsThreeButtons) {
  open_first();
  asker_.answers = {Answer::kCancel};
  EXPECT_FALSE(frame_.editor().Unload());
  ASSERT_EQ(asker_.messages.size(), 1u);
  const Message& m = asker_.messages[0];
  EXPECT_EQ(m.text, close_question(first_));
  EXPECT_EQ(m.title, "Brightloom Vantora");
  EXPECT_EQ(m.buttons, Buttons::kYesNoCancel);
  EXPECT_EQ(m.icon, Icon::kNone);
}

TEST_F(CloseQuestion, BeforeAnOpenDecidesWhetherTheOpenGoesOn) {
  for (const Case& c : kAnswers) {
    SCOPED_TRACE(c.name);
    fs::remove_all(crypt_sys());
    asker_.messages.clear();
    frm_duzezeda frame(passwords_);
    startup_file = first_.string();
    frame.MDIForm_Load();
    const std::string first_folder = frame.editor().core.temp_folder;
    write_file(crypt_sys() / " 1.5" / "config.xml", "<r/>");
    asker_.messages.clear();

    asker_.answers = {c.answer};
    asker_.files = {second_.string()};
    frame.cmd_open_Click();

    ASSERT_FALSE(asker_.messages.empty());
    EXPECT_EQ(asker_.messages[0].text, close_question(first_));
    if (c.answer != Answer::kYes) {
      EXPECT_FALSE(saved());
    }
    frm_editor& editor = frame.editor();
    EXPECT_TRUE(editor.is_loaded());
    EXPECT_EQ(editor.core.loaded_qmf_file, (c.goes_on ? second_ : first_).string());
    // Yes and No take the whole base folder; the open then makes it anew.
    EXPECT_EQ(fs::exists(first_folder), !c.goes_on);
    EXPECT_EQ(fs::exists(crypt_sys() / " 1.5"), !c.goes_on);
    EXPECT_TRUE(fs::exists(fs::path(editor.core.temp_folder) / "config.xml"));
    EXPECT_EQ(frame.client_area()->findChildren<frm_editor*>().size(), 1);
  }
}

TEST_F(CloseQuestion, ClosingTheFrameEndsOnlyWhenTheEditorCloses) {
  for (const Case& c : kAnswers) {
    SCOPED_TRACE(c.name);
    fs::remove_all(crypt_sys());
    asker_.messages.clear();
    frm_duzezeda frame(passwords_);
    startup_file = first_.string();
    frame.MDIForm_Load();
    frame.show();
    const std::string first_folder = frame.editor().core.temp_folder;
    write_file(crypt_sys() / "default.yrk", "published");

    asker_.answers = {c.answer};
    EXPECT_EQ(frame.close(), c.goes_on);

    ASSERT_FALSE(asker_.messages.empty());
    EXPECT_EQ(asker_.messages[0].text, close_question(first_));
    EXPECT_EQ(frame.isVisible(), !c.goes_on);
    EXPECT_EQ(frame.editor().is_loaded(), !c.goes_on);
    EXPECT_EQ(fs::exists(crypt_sys()), !c.goes_on);
    if (!c.goes_on) {
      // Cancel changes nothing: the package, its folder and panels stay.
      EXPECT_EQ(frame.editor().core.loaded_qmf_file, first_.string());
      EXPECT_TRUE(fs::exists(fs::path(first_folder) / "config.xml"));
      EXPECT_TRUE(fs::exists(crypt_sys() / "default.yrk"));
      EXPECT_NE(frame.editor().panel<file_browser>(2), nullptr);
    }
    // The package itself is never lost.
    EXPECT_TRUE(fs::is_regular_file(first_));
  }
}

// Only this window's folder and what nobody holds go: a folder a running program holds stays,
// and "crypt_sys" with it.
TEST_F(CloseQuestion, KeepsAFolderThatARunningProgramHolds) {
  open_first();
  const WorkFolder held = make_work_folder(crypt_sys().string() + "/");
  write_file(fs::path(held.path()) / "config.xml", "<r/>");
  asker_.answers = {Answer::kNo};
  EXPECT_TRUE(frame_.editor().Unload());
  EXPECT_FALSE(fs::exists(first_folder_));
  EXPECT_FALSE(fs::exists(crypt_sys() / " 1.5"));
  EXPECT_TRUE(fs::exists(fs::path(held.path()) / "config.xml"));
}

// A studio that was killed left its decrypted folder: the next start takes it, and nothing a
// running program holds.
TEST_F(CloseQuestion, TheNextStartRemovesFoldersNobodyHolds) {
  write_file(crypt_sys() / " 7.5" / "config.xml", "<decrypted/>");
  const WorkFolder held = make_work_folder(crypt_sys().string() + "/");
  frame_.MDIForm_Load();
  EXPECT_FALSE(fs::exists(crypt_sys() / " 7.5"));
  EXPECT_TRUE(fs::is_directory(held.path()));
  EXPECT_TRUE(asker_.messages.empty());
}

// A window whose package did not open holds nothing to save: no question, and its base folder
// stays, as for a window with no package at all, until a later Yes or No.
TEST_F(CloseQuestion, IsNotAskedForAPackageThatFailedToOpen) {
  write_file(tmp_ / "plain.txt", "this is no ZIP archive");
  testing::encrypt_as_package(tmp_ / "plain.txt", tmp_ / "not an archive.qmf", passwords_.editable);
  write_file(tmp_ / "damaged.qmf", "this is no package");
  testing::write_creative(tmp_ / "bad config", "<creative><main_swf>");
  testing::pack_folder(tmp_ / "bad config", tmp_ / "bad config.qmf", passwords_.editable);

  struct Failed {
    fs::path package;
    std::string message;
  };
  const Failed cases[] = {
      {tmp_ / "damaged.qmf", "File not compatible. Decryption failed"},
      {tmp_ / "not an archive.qmf", "File was not extracted!"},
      {tmp_ / "bad config.qmf", "Error in parsing configuration"},
  };
  for (const Failed& c : cases) {
    SCOPED_TRACE(c.package.string());
    fs::remove_all(crypt_sys());
    asker_.messages.clear();
    startup_file.clear();
    frm_duzezeda frame(passwords_);
    frame.MDIForm_Load();
    write_file(crypt_sys() / " 1.5" / "config.xml", "<r/>");

    // The failed open and the open after it ask nothing.
    asker_.files = {c.package.string(), first_.string()};
    frame.cmd_open_Click();
    EXPECT_EQ(asker_.texts(), std::vector<std::string>{c.message});
    EXPECT_TRUE(frame.editor().core.loaded_qmf_file.empty());
    frame.cmd_open_Click();
    EXPECT_EQ(asker_.texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(frame.editor().core.loaded_qmf_file, first_.string());
    EXPECT_TRUE(fs::exists(crypt_sys() / " 1.5" / "config.xml"));
    EXPECT_TRUE(fs::is_regular_file(c.package));
  }
}

TEST_F(CloseQuestion, AFailedSaveUnderYesKeepsTheWindowAndItsFolder) {
  open_first();
  ASSERT_TRUE(frame_.editor().save_duzezeda());
  ASSERT_TRUE(saved());
  asker_.messages.clear();

  // The package's place is taken by a folder: no save can replace it, not even as root.
  fs::remove(first_);
  write_file(first_ / "in the way", "x");

  asker_.answers = {Answer::kYes};
  EXPECT_FALSE(frame_.close());
  ASSERT_GE(asker_.messages.size(), 2u);
  EXPECT_EQ(asker_.messages[0].text, close_question(first_));
  EXPECT_FALSE(saved());  // the save's own failure report instead
  EXPECT_TRUE(frame_.isVisible());
  EXPECT_TRUE(frame_.editor().is_loaded());
  EXPECT_EQ(frame_.editor().core.loaded_qmf_file, first_.string());
  EXPECT_TRUE(fs::exists(fs::path(first_folder_) / "config.xml"));
  EXPECT_TRUE(fs::exists(crypt_sys() / "default.yrk"));
}

}  // namespace
}  // namespace brightloom
