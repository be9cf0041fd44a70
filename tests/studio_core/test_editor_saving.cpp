// Flush, save, save as, publish and the close step of the editor's core, with no widget and no
// QApplication: the values by position are changed as the panels change them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "package/package.hpp"
#include "panels/panel_kinds.hpp"
#include "studio/editor_core.hpp"
#include "studio_core/editor_test_support.hpp"
#include "support/paths.hpp"

namespace fs = std::filesystem;
using brightloom::testing::EditorTest;
using brightloom::testing::inode_of;
using brightloom::testing::kSample;
using brightloom::testing::values_in;

namespace brightloom {
namespace {

// Works on a sample package whose passwords differ from the defaults, so every pack, unpack and
// save below must use the passwords given to EditorCore.
class EditorSaving : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Set before packing, so the package and each EditorCore built later share these passwords.
    passwords_ = PackagePasswords{"author's own editable", "author's own published"};
    testing::pack_folder(kSample, package_, passwords_.editable);
    // Puts into elsewhere_ the picture and sound that change_every_value picks and that the flush
    // later copies.
    testing::copy_sample_picks(elsewhere_);
  }

  // Opens the sample package: title 1, picture 2, slider 3, sound 4, choice 5.
  void open(EditorCore& editor, const fs::path& package) {
    // ASSERT inside a void helper only leaves the helper, so a test that calls open goes on after
    // a failure here.
    ASSERT_EQ(editor.open_duzezeda(package.string()), OpenOutcome::kOpened);
    ASSERT_NE(editor.value_at<TitleValue>(1), nullptr);
    ASSERT_NE(editor.value_at<PictureValue>(2), nullptr);
    ASSERT_NE(editor.value_at<SliderValue>(3), nullptr);
    ASSERT_NE(editor.value_at<SoundValue>(4), nullptr);
    ASSERT_NE(editor.value_at<ComboValue>(5), nullptr);
  }

  // Every value changed as its panel changes it for the user.
  void change_every_value(EditorCore& editor) {
    editor.value_at<PictureValue>(2)->pick((elsewhere_ / "holiday.png").string());
    editor.value_at<SliderValue>(3)->current_val(8);
    editor.value_at<SoundValue>(4)->pick((elsewhere_ / "tune.mp3").string());
    editor.value_at<ComboValue>(5)->select(2);
  }

  // Config values keyed by name: as packed, and after change_every_value followed by a flush.
  const std::map<std::string, std::string>& sample_ = testing::kSampleValues;
  const std::map<std::string, std::string>& changed_ = testing::kSampleChanged;
  fs::path package_ = tmp_ / "sample.qmf";
  fs::path elsewhere_ = tmp_ / "my pictures";
};

TEST_F(EditorSaving, TheWalkFeedsTheValuesByPosition) {
  EditorCore editor(passwords_);
  open(editor, package_);
  const std::string w = editor.temp_folder;
  // Paths read during the walk are made absolute under the work folder.
  EXPECT_EQ(editor.value_at<TitleValue>(1)->img_path(), w + "/resource/title.png");
  const PictureValue& picture = *editor.value_at<PictureValue>(2);
  EXPECT_EQ(picture.label(), "Picture");
  EXPECT_EQ(picture.current_path(), w + "/resource/picture.png");
  EXPECT_FALSE(picture.picked());
  const SliderValue& slider = *editor.value_at<SliderValue>(3);
  EXPECT_EQ(std::vector<int>({slider.min(), slider.max(), slider.value()}),
            std::vector<int>({1, 10, 5}));
  EXPECT_EQ(editor.value_at<SoundValue>(4)->default_path(), w + "/resource/sound.mp3");
  const ComboValue& combo = *editor.value_at<ComboValue>(5);
  EXPECT_EQ(combo.option_count(), 3);
  EXPECT_EQ(combo.item_text(combo.selected()), "Orange");
  // Every position but the title counts as used.
  for (std::int16_t n = 1; n <= 5; ++n) EXPECT_EQ(editor.at(n)->used, n != 1) << n;
  EXPECT_TRUE(asker_.messages.empty());
}

TEST_F(EditorSaving, TheFlushImportsFirstThenWritesEveryRecordedValue) {
  EditorCore editor(passwords_);
  open(editor, package_);
  const fs::path work = editor.temp_folder;
  // Untouched values are written back as they were.
  editor.flush();
  ASSERT_TRUE(editor.config_doc.save((work / "unchanged.xml").string()));
  EXPECT_EQ(values_in(work / "unchanged.xml"), sample_);

  change_every_value(editor);
  // The preview's pass: no import, the picked files by their full paths.
  editor.write_back_to_work_folder();
  auto preview = sample_;
  preview["picture"] = (elsewhere_ / "holiday.png").string();
  preview["speed"] = "8";
  preview["sound"] = (elsewhere_ / "tune.mp3").string();
  preview["colour"] = "0x3A7BFF";
  EXPECT_EQ(values_in(work / "config.xml"), preview);
  // This pass copies no file into resource.
  EXPECT_FALSE(fs::exists(work / "resource" / "holiday.png"));

  editor.flush();
  ASSERT_TRUE(editor.config_doc.save((work / "config.xml").string()));
  // Once the flush has imported the files, config.xml names them by paths inside the work folder,
  // as in changed_, instead of their full outside paths.
  EXPECT_EQ(values_in(work / "config.xml"), changed_);
  EXPECT_EQ(read_file(work / "resource/holiday.png"), read_file(elsewhere_ / "holiday.png"));
  EXPECT_EQ(read_file(work / "resource/tune.mp3"), read_file(elsewhere_ / "tune.mp3"));
  // After the import, the picture's current path is relative to the work folder.
  EXPECT_EQ(editor.value_at<PictureValue>(2)->current_path(), "resource/holiday.png");

  // A second flush copies nothing.
  const ino_t inode = inode_of(work / "resource/holiday.png");
  editor.flush();
  // The same inode shows the second flush left the imported file where it was instead of copying
  // it again.
  EXPECT_EQ(inode_of(work / "resource/holiday.png"), inode);
  EXPECT_TRUE(asker_.messages.empty());
}

TEST_F(EditorSaving, AFailedImportStopsTheFlushBeforeAnyWriteBack) {
  EditorCore editor(passwords_);
  open(editor, package_);
  change_every_value(editor);
  fs::remove(elsewhere_ / "holiday.png");
  // The picked picture is gone, so the import throws PanelError before any value is written into
  // config_doc.
  EXPECT_THROW(editor.flush(), PanelError);
  ASSERT_TRUE(editor.config_doc.save(editor.config_path()));
  // config.xml written from the document now still holds the sample values.
  EXPECT_EQ(values_in(editor.config_path()), sample_);

  // Saving tells it and packs nothing.
  const std::string package = read_file(package_);
  EXPECT_FALSE(editor.save_duzezeda());
  ASSERT_EQ(asker_.messages.size(), 1u);
  // rfind with position 0 checks that the message begins with this text; details may follow.
  EXPECT_EQ(asker_.messages[0].text.rfind(
                "The creative was not saved: a change could not be written into it.", 0),
            0u);
  // The package on disk is byte for byte as before the failed save.
  EXPECT_EQ(read_file(package_), package);
}

TEST_F(EditorSaving, SaveWritesThePackageThatAnotherEditorReadsBack) {
  EditorCore editor(passwords_);
  open(editor, package_);
  change_every_value(editor);
  EXPECT_TRUE(editor.save_duzezeda());
  // A plain save shows one "Saved!" with an information icon and asks for no file.
  EXPECT_EQ(asker_.texts(), std::vector<std::string>{"Saved!"});
  EXPECT_EQ(asker_.messages[0].icon, Icon::kInformation);
  EXPECT_TRUE(asker_.dialogs.empty());

  EditorCore again(passwords_);
  open(again, package_);
  // The reopened package carries every change, including the imported sound's bytes.
  EXPECT_EQ(values_in(again.config_path()), changed_);
  EXPECT_EQ(again.value_at<SliderValue>(3)->value(), 8);
  const ComboValue& combo = *again.value_at<ComboValue>(5);
  EXPECT_EQ(combo.item_text(combo.selected()), "Blue");
  EXPECT_EQ(read_file(fs::path(again.temp_folder) / "resource/tune.mp3"),
            read_file(elsewhere_ / "tune.mp3"));
}

TEST_F(EditorSaving, SaveAsWritesTheChosenFileAndNamesItForTheReopen) {
  EditorCore editor(passwords_);
  // With nothing open, both kinds of save refuse with their own message and open no dialog.
  EXPECT_FALSE(editor.save_duzezeda());
  EXPECT_EQ(editor.save_duzezeda_as(), std::nullopt);
  EXPECT_EQ(asker_.texts(), (std::vector<std::string>{"Please open a file first to save",
                                                      "Please open a file first to save as"}));
  EXPECT_TRUE(asker_.dialogs.empty());
  asker_.messages.clear();

  open(editor, package_);
  const std::string before = read_file(package_);
  // A std::nullopt answer stands for a cancelled file dialog: save as then returns nothing and
  // shows no message.
  asker_.files = {std::nullopt};
  EXPECT_EQ(editor.save_duzezeda_as(), std::nullopt);
  EXPECT_TRUE(asker_.messages.empty());

  change_every_value(editor);
  const fs::path target = tmp_ / "copies" / "my show";  // typed without an extension
  fs::create_directories(target.parent_path());
  asker_.files = {target.string()};
  // The name typed without an extension is used as it stands, and becomes saveas_qmf_file.
  EXPECT_EQ(editor.save_duzezeda_as(), target.string());
  EXPECT_EQ(editor.saveas_qmf_file, target.string());
  EXPECT_EQ(asker_.texts(), std::vector<std::string>{"Saved!"});
  // Two dialogs in all: the cancelled one above and this one.
  ASSERT_EQ(asker_.dialogs.size(), 2u);
  EXPECT_EQ(asker_.dialogs[1].filter, "Brightloom Editable Duzezedas (*.qmf) | *.qmf");
  // The package that is open stays as it was and stays open.
  EXPECT_EQ(read_file(package_), before);
  EXPECT_EQ(editor.loaded_qmf_file, package_.string());
  // The copy decrypts with the editable password and holds the changed values.
  const fs::path copy = testing::unpack_to(target, passwords_.editable, tmp_ / "check");
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(values_in(copy / "config.xml"), changed_);
}

TEST_F(EditorSaving, PublishBuildsTheArchiveAndLeavesThePackageAlone) {
  // Publishing packs the play program, so the test is skipped where it has not been built.
  if (!fs::is_regular_file(program_folder() + "/play")) GTEST_SKIP() << "play is not built";
  EditorCore editor(passwords_);
  open(editor, package_);
  change_every_value(editor);
  const std::string before = read_file(package_);
  const fs::path archive = tmp_ / "out" / "for friends";
  fs::create_directories(archive.parent_path());
  asker_.files = {archive.string()};
  EXPECT_TRUE(editor.publish_duzezeda());
  EXPECT_EQ(asker_.texts(), std::vector<std::string>{"Saved!"});
  ASSERT_EQ(asker_.dialogs.size(), 1u);
  EXPECT_EQ(asker_.dialogs[0].title, "Output file to publish");
  EXPECT_EQ(asker_.dialogs[0].filter, "Zip Format (*.zip) | *.zip");

  // Extracts every entry ("*") into x; any report from the archiver fails the test.
  Archiver archiver;
  archiver.on_error = [](int, const std::string& text) { ADD_FAILURE() << text; };
  archiver.ZipFileName = archive.string();
  archiver.FilesToProcess = "*";
  const fs::path x = tmp_ / "extracted";
  archiver.ExtractDirectory = x.string();
  archiver.Extract();
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(x)) names.insert(e.path().filename());
  // The published archive holds exactly these three entries.
  EXPECT_EQ(names, (std::set<std::string>{"brightloom.conf", "default.yrk", "play"}));
  // default.yrk is encrypted with the published password, not the editable one.
  const fs::path work =
      testing::unpack_to(x / "default.yrk", passwords_.published, tmp_ / "published");
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(values_in(work / "config.xml"), changed_);
  EXPECT_EQ(read_file(package_), before);

  // A cancelled dialog publishes nothing.
  asker_.files = {std::nullopt};
  EXPECT_FALSE(editor.publish_duzezeda());
  // Still just the earlier "Saved!": a cancelled publish adds no message.
  EXPECT_EQ(asker_.messages.size(), 1u);
}

// One row of the close-step table: the answer given to the question, and what must follow from it.
struct CloseCase {
  const char* name;
  bool open;
  Answer answer;
  bool break_save;  // the package's place taken by a folder: no save can replace it
  bool asked;
  CloseStep step;
  bool saved;    // "Saved!" shown and the package rewritten
  bool removed;  // "crypt_sys" gone
};

TEST_F(EditorSaving, TheCloseStepAsksSavesAndRemovesAsAnswered) {
  const CloseCase cases[] = {
      {"no package", false, Answer::kYes, false, false, CloseStep::kUnload, false, false},
      {"Yes", true, Answer::kYes, false, true, CloseStep::kUnload, true, true},
      {"No", true, Answer::kNo, false, true, CloseStep::kUnload, false, true},
      {"Cancel or a closed box", true, Answer::kCancel, false, true, CloseStep::kKeepWindow, false,
       false},
      {"Yes with a save that fails", true, Answer::kYes, true, true, CloseStep::kKeepWindow, false,
       false},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts from a fresh package and no crypt_sys, so rows cannot see each other's
    // saves or folders.
    fs::remove_all(crypt_sys());
    fs::remove_all(package_);
    testing::pack_folder(kSample, package_, passwords_.editable);
    asker_.messages.clear();
    EditorCore editor(passwords_);
    if (c.open) {
      open(editor, package_);
      change_every_value(editor);
    }
    // crypt_sys exists in every row, even with nothing open, so its removal can be checked in
    // each.
    write_file(crypt_sys() / "default.yrk", "published");
    const std::string before = read_file(package_);
    if (c.break_save) {
      fs::remove(package_);
      // A folder now stands where the package was, with a file inside so it cannot simply be
      // replaced.
      write_file(package_ / "in the way", "x");
    }

    // The one answer the question will get.
    asker_.answers = {c.answer};
    EXPECT_EQ(editor.close_step(), c.step);

    if (c.asked) {
      ASSERT_FALSE(asker_.messages.empty());
      const Message& m = asker_.messages[0];
      // The question names the open package by its path.
      EXPECT_EQ(m.text, "Do you wish to save " + package_.string() + " before you exit?");
      EXPECT_EQ(m.title, "Brightloom Vantora");
      EXPECT_EQ(m.buttons, Buttons::kYesNoCancel);
      EXPECT_EQ(m.icon, Icon::kNone);
    } else {
      EXPECT_TRUE(asker_.messages.empty());
    }
    const auto texts = asker_.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Saved!"), c.saved ? 1 : 0);
    if (c.break_save) {
      // The save's own report, after the question.
      ASSERT_EQ(asker_.messages.size(), 2u);
      EXPECT_EQ(asker_.messages[1].title, "File creation failed while enryption was in progress");
    }
    // crypt_sys goes only on Yes with a good save or on No. When the window stays, or when nothing
    // was open, it is kept.
    EXPECT_EQ(fs::exists(crypt_sys()), !c.removed);
    // A window that stays keeps its work folder and its open package.
    if (!c.removed && c.open) {
      EXPECT_TRUE(fs::exists(editor.config_path()));
      EXPECT_EQ(editor.loaded_qmf_file, package_.string());
    }
    if (!c.break_save) {
      // The package changes exactly when "Saved!" was shown; a saved one decrypts to the changed
      // values.
      EXPECT_EQ(read_file(package_) == before, !c.saved);
      if (c.saved) {
        EXPECT_EQ(values_in(testing::unpack_to(package_, passwords_.editable, tmp_ / c.name) /
                            "config.xml"),
                  changed_);
      }
    }
  }
}

}  // namespace
}  // namespace brightloom
