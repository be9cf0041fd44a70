/*
 * Tests saving, save as and publishing of an opened package through the editor window and the main
 * frame. The Saving fixture uses passwords of its own, writes the sample package and copies a
 * picture and a sound into a folder outside the work folder. change_every_panel then alters all
 * four panels, so every written config.xml must match testing::kSampleChanged. SavingAs wraps the
 * editor in frm_duzezeda, whose save as replaces the editor window only once posted meta-call
 * events run, which settle() forces. Publishing needs the built play program, and the failure
 * tables check the message and that no package or target was changed.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QSlider>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "package/package.hpp"
#include "panels/combo_ctrl.hpp"
#include "panels/file_browser.hpp"
#include "panels/panel_widget.hpp"
#include "panels/slider_ctrl.hpp"
#include "panels/sound_ctrl.hpp"
#include "platform/file_io.hpp"
#include "player/package.hpp"
#include "studio/frm_duzezeda.hpp"
#include "studio/frm_editor.hpp"
#include "studio_test_support.hpp"
#include "support/paths.hpp"

namespace fs = std::filesystem;
using brightloom::testing::inode_of;
using brightloom::testing::kSample;
using brightloom::testing::StudioTest;
using brightloom::testing::values_in;

namespace brightloom {
namespace {

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  // Names of the folder's direct entries only, used to show that nothing extra lies beside an
  // archive.
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

class Saving : public StudioTest {
 protected:
  void SetUp() override {
    StudioTest::SetUp();
    // Passwords of the user's own, not the shipped ones: what is written must follow them.
    passwords_ = PackagePasswords{"author's own editable", "author's own published"};
    sample_package(package_);
    testing::copy_sample_picks(elsewhere_);
  }

  // Opens the package in a shown editor window, as the main frame does.
  void open(frm_editor& editor, const fs::path& package) {
    // Counts the messages already shown, so opening must add none.
    const std::size_t shown = asker_.messages.size();
    editor.Show();
    editor.open_duzezeda(package.string());
    // The streamed text is built only when the assertion fails, and then at least one new message
    // exists.
    ASSERT_EQ(asker_.messages.size(), shown) << asker_.messages.back().text;
    ASSERT_NE(editor.panel<file_browser>(2), nullptr);
    ASSERT_NE(editor.panel<slider_ctrl>(3), nullptr);
    ASSERT_NE(editor.panel<sound_ctrl>(4), nullptr);
    ASSERT_NE(editor.panel<combo_ctrl>(5), nullptr);
  }

  // Changes every panel through its own buttons and widgets.
  void change_every_panel(frm_editor& editor) {
    // Consumed in order: the picture panel's browse takes the first name, the sound panel's takes
    // the second.
    asker_.files = {(elsewhere_ / "holiday.png").string(), (elsewhere_ / "tune.mp3").string()};
    emit editor.panel<file_browser>(2)->findChild<PictureButton*>("cmd_browse")->clicked();
    emit editor.panel<sound_ctrl>(4)->findChild<PictureButton*>("cmd_browse")->clicked();
    editor.panel<slider_ctrl>(3)->findChild<QSlider*>("cSlider1")->setValue(8);
    // Index 2 reads back as "Blue", and slider value 8 appears as "speed" in the published values.
    editor.panel<combo_ctrl>(5)->findChild<QComboBox*>("Combo1")->setCurrentIndex(2);
    // Dialogs are cleared so that later checks count only those opened by save or publish.
    asker_.dialogs.clear();
  }

  void expect_saved_message(std::size_t count) {
    ASSERT_EQ(asker_.messages.size(), count);
    const Message& m = asker_.messages.back();
    EXPECT_EQ(m.text, "Saved!");
    EXPECT_EQ(m.title, "Brightloom Vantora");
    EXPECT_EQ(m.icon, Icon::kInformation);
  }

  const std::map<std::string, std::string>& changed_ = testing::kSampleChanged;

  fs::path package_ = tmp_ / "sample.qmf";
  fs::path elsewhere_ = tmp_ / "my pictures";
};

TEST_F(Saving, EveryChangeIsSavedAndReadBackByTheEditorAndThePlayer) {
  frm_editor editor(passwords_);
  open(editor, package_);
  change_every_panel(editor);

  EXPECT_TRUE(editor.save_duzezeda());
  expect_saved_message(1);
  EXPECT_TRUE(asker_.dialogs.empty());
  // No ".tmp" file is left beside the package after a save.
  EXPECT_FALSE(fs::exists(package_.string() + ".tmp"));
  // The window keeps its work folder, now holding the imported files.
  const fs::path work = editor.core.temp_folder;
  EXPECT_EQ(values_in(work / "config.xml"), changed_);
  EXPECT_EQ(read_file(work / "resource/holiday.png"), read_file(elsewhere_ / "holiday.png"));

  // A new editor on the saved package.
  frm_editor again(passwords_);
  open(again, package_);
  const fs::path reopened = again.core.temp_folder;
  // A second editor gets a work folder of its own.
  EXPECT_NE(reopened, work);
  EXPECT_EQ(values_in(reopened / "config.xml"), changed_);
  EXPECT_EQ(again.panel<slider_ctrl>(3)->findChild<QSlider*>("cSlider1")->value(), 8);
  EXPECT_EQ(again.panel<combo_ctrl>(5)->findChild<QComboBox*>("Combo1")->currentText(), "Blue");
  EXPECT_EQ(read_file(reopened / "resource/holiday.png"), read_file(elsewhere_ / "holiday.png"));
  EXPECT_EQ(read_file(reopened / "resource/tune.mp3"), read_file(elsewhere_ / "tune.mp3"));
  // The files the creative had before stay in it.
  EXPECT_EQ(read_file(reopened / "resource/picture.png"),
            read_file(kSample / "resource/picture.png"));

  // The player's reader: the same package under a name it opens with the editable password.
  const fs::path as_player = tmp_ / "player copy.qmf";
  // The player opens the same bytes under another file name.
  fs::copy_file(package_, as_player);
  PlayerPackage player(passwords_);
  ASSERT_TRUE(player.open_package(as_player.string(), get_temp_path()));
  EXPECT_EQ(values_in(fs::path(player.package_folder) / "config.xml"), changed_);
  EXPECT_TRUE(fs::is_regular_file(fs::path(player.package_folder) / "resource/tune.mp3"));

  // A second save copies nothing and writes the same values.
  const ino_t picture_inode = inode_of(work / "resource/holiday.png");
  const ino_t sound_inode = inode_of(work / "resource/tune.mp3");
  EXPECT_TRUE(editor.save_duzezeda());
  expect_saved_message(2);
  EXPECT_EQ(inode_of(work / "resource/holiday.png"), picture_inode);
  EXPECT_EQ(inode_of(work / "resource/tune.mp3"), sound_inode);
  // unpack_to returns an empty path when the package does not open with the given password.
  const fs::path third = testing::unpack_to(package_, passwords_.editable, tmp_ / "third");
  ASSERT_FALSE(third.empty());
  EXPECT_EQ(values_in(third / "config.xml"), changed_);
}

TEST_F(Saving, NothingOpenOnlySaysSo) {
  frm_editor editor(passwords_);
  editor.Show();
  EXPECT_FALSE(editor.save_duzezeda());
  // Publishing with nothing open adds no message, so only the two texts below are expected.
  editor.save_duzezeda_as();
  editor.publish_duzezeda();
  EXPECT_EQ(asker_.texts(), (std::vector<std::string>{"Please open a file first to save",
                                                      "Please open a file first to save as"}));
  for (const Message& m : asker_.messages) {
    EXPECT_EQ(m.title, "Brightloom Vantora");
    EXPECT_EQ(m.icon, Icon::kNone);
  }
  EXPECT_TRUE(asker_.dialogs.empty());
}

// The main frame around the editor, for save as, which re-creates the window.
class SavingAs : public Saving {
 protected:
  void SetUp() override {
    Saving::SetUp();
    // MDIForm_Load opens startup_file, which the is_loaded assertion confirms.
    startup_file = package_.string();
    frame_ = std::make_unique<frm_duzezeda>(passwords_);
    frame_->MDIForm_Load();
    frame_->show();
    ASSERT_TRUE(frame_->editor().is_loaded());
  }

  // Runs the requests the save step left for the frame.
  static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

  std::unique_ptr<frm_duzezeda> frame_;
};

TEST_F(SavingAs, ANewNameIsWrittenExactlyAndReopenedInANewWindow) {
  const std::string before = read_file(package_);
  // The QPointer becomes null once the first editor is deleted, which the test checks after
  // settle().
  QPointer<frm_editor> first = &frame_->editor();
  const std::string first_folder = first->core.temp_folder;
  change_every_panel(*first);
  fs::create_directories(tmp_ / "copies");
  const fs::path target = tmp_ / "copies" / "my show";  // typed without an extension

  asker_.files = {target.string()};
  // kOk answers "Saved!", then kNo answers the close question about the package that was open.
  asker_.answers = {Answer::kOk, Answer::kNo};
  frame_->cmd_saveas_Click();
  expect_saved_message(1);
  ASSERT_EQ(asker_.dialogs.size(), 1u);
  EXPECT_EQ(asker_.dialogs[0].title, "");
  EXPECT_EQ(asker_.dialogs[0].filter, "Brightloom Editable Duzezedas (*.qmf) | *.qmf");
  // Nothing is re-created inside the call that saved.
  EXPECT_EQ(&frame_->editor(), first);

  settle();
  EXPECT_TRUE(first.isNull());
  frm_editor& second = frame_->editor();
  EXPECT_TRUE(second.is_loaded());
  EXPECT_TRUE(second.isVisible());
  EXPECT_EQ(second.Left(), 0);
  EXPECT_EQ(second.Top(), 0);
  EXPECT_EQ(second.core.loaded_qmf_file, target.string());
  EXPECT_NE(second.core.temp_folder, first_folder);
  EXPECT_EQ(values_in(fs::path(second.core.temp_folder) / "config.xml"), changed_);
  // The close question names the package that was open.
  ASSERT_EQ(asker_.messages.size(), 2u);
  EXPECT_EQ(asker_.messages[1].text, testing::close_question(package_));

  EXPECT_EQ(read_file(package_), before);
  // Exactly one file is written, under the typed name with no extension added.
  EXPECT_EQ(fs::directory_iterator(tmp_ / "copies")->path(), target);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_ / "copies"), fs::directory_iterator()), 1);
}

TEST_F(SavingAs, TheOpenFileIsRewrittenAndOpenedAgain) {
  const std::string first_folder = frame_->editor().core.temp_folder;
  change_every_panel(frame_->editor());
  asker_.files = {package_.string()};
  asker_.answers = {Answer::kOk, Answer::kNo};
  frame_->cmd_saveas_Click();
  expect_saved_message(1);
  settle();
  EXPECT_EQ(frame_->editor().core.loaded_qmf_file, package_.string());
  EXPECT_NE(frame_->editor().core.temp_folder, first_folder);
  EXPECT_EQ(values_in(fs::path(frame_->editor().core.temp_folder) / "config.xml"), changed_);
  EXPECT_FALSE(fs::exists(package_.string() + ".tmp"));
}

TEST_F(SavingAs, OnlyTheTargetsFolderNeedsToBeWritable) {
  // The open package's folder is gone: only the target's folder can be written.
  const fs::path gone = tmp_ / "gone";
  fs::create_directories(gone);
  fs::copy_file(package_, gone / "show.qmf");
  asker_.files = {(gone / "show.qmf").string()};
  // kNo answers the close question asked when opening.
  asker_.answers = {Answer::kNo};
  frame_->cmd_open_Click();
  ASSERT_EQ(frame_->editor().core.loaded_qmf_file, (gone / "show.qmf").string());
  fs::remove_all(gone);

  const fs::path target = tmp_ / "new.qmf";
  asker_.files = {target.string()};
  asker_.answers = {Answer::kOk, Answer::kNo};
  frame_->cmd_saveas_Click();
  // Two messages, because opening already showed the close question.
  expect_saved_message(2);
  settle();
  EXPECT_EQ(frame_->editor().core.loaded_qmf_file, target.string());
  EXPECT_FALSE(fs::exists(gone));
}

TEST_F(SavingAs, CancelToTheCloseQuestionKeepsTheOpenPackage) {
  frm_editor* first = &frame_->editor();
  const std::string folder = first->core.temp_folder;
  const fs::path target = tmp_ / "kept.qmf";
  asker_.files = {target.string()};
  // kCancel to the close question keeps the first window, though the target is already written.
  asker_.answers = {Answer::kOk, Answer::kCancel};
  frame_->cmd_saveas_Click();
  expect_saved_message(1);
  settle();
  // The new file is written, but the window stays on the package that was open.
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(&frame_->editor(), first);
  EXPECT_EQ(first->core.loaded_qmf_file, package_.string());
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(SavingAs, ACancelledDialogChangesNothing) {
  frm_editor* first = &frame_->editor();
  // nullopt makes the file dialog return as cancelled.
  asker_.files = {std::nullopt};
  frame_->cmd_saveas_Click();
  settle();
  EXPECT_EQ(asker_.dialogs.size(), 1u);
  EXPECT_TRUE(asker_.messages.empty());
  EXPECT_EQ(&frame_->editor(), first);
  EXPECT_EQ(first->core.loaded_qmf_file, package_.string());
}

// What a failed save shows and leaves: never a changed package, never "Saved!".
TEST_F(Saving, FailuresAreReportedAndLeaveThePackageAsItWas) {
  struct Case {
    const char* name;
    // Prepares the failure in the open editor; returns the target of the save as ("" for save).
    std::function<std::string(frm_editor&)> arrange;
    std::string text_start;
    std::string title;
    Icon icon;
  };
  // The text after the blank line gives the cause, such as "cannot read".
  const std::string flush_failed =
      "The creative was not saved: a change could not be written into it.\r\n\r\n";
  const Case cases[] = {
      {"chosen picture gone",
       [&](frm_editor&) {
         fs::remove(elsewhere_ / "holiday.png");
         return std::string();
       },
       flush_failed + "cannot read", "Brightloom Vantora", Icon::kExclamation},
      {"work folder without resource",
       [&](frm_editor& e) {
         fs::remove_all(fs::path(e.core.temp_folder) / "resource");
         return std::string();
       },
       flush_failed + "the work folder has no \"resource\" folder", "Brightloom Vantora",
       Icon::kExclamation},
      {"config.xml cannot be written",
       [&](frm_editor& e) {
         const fs::path config = fs::path(e.core.temp_folder) / "config.xml";
         fs::remove(config);
         fs::create_directories(config / "in the way");
         return std::string();
       },
       "The creative was not saved: ", "Brightloom Vantora", Icon::kExclamation},
      // A folder that cannot be written: the encryption could not create its file.
      {"target folder missing",
       [&](frm_editor&) { return (tmp_ / "no such folder" / "show.qmf").string(); },
       (tmp_ / "no such folder" / "show.qmf").string() + " could not be written",
       "File creation failed while enryption was in progress", Icon::kExclamation},
      {"target is a folder",
       [&](frm_editor&) {
         fs::create_directories(tmp_ / "a folder.qmf" / "inside");
         return (tmp_ / "a folder.qmf").string();
       },
       (tmp_ / "a folder.qmf").string() + " could not be written",
       "File creation failed while enryption was in progress", Icon::kExclamation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case removes or alters files, so the package and holiday.png are restored first.
    sample_package(package_);
    fs::copy_file(kSample / "resource" / "picture.png", elsewhere_ / "holiday.png",
                  fs::copy_options::overwrite_existing);
    const std::string package_bytes = read_file(package_);
    asker_.messages.clear();
    {
      frm_editor editor(passwords_);
      open(editor, package_);
      change_every_panel(editor);
      const std::string target = c.arrange(editor);
      // Stays false for the save-as cases, whose result is not returned here.
      bool saved = false;
      if (target.empty()) {
        saved = editor.save_duzezeda();
      } else {
        asker_.files = {target};
        editor.save_duzezeda_as();
      }
      EXPECT_FALSE(saved);
      ASSERT_EQ(asker_.messages.size(), 1u);
      const Message& m = asker_.messages[0];
      EXPECT_EQ(m.text.rfind(c.text_start, 0), 0u) << m.text;
      EXPECT_EQ(m.title, c.title);
      EXPECT_EQ(m.icon, c.icon);
      EXPECT_EQ(m.buttons, Buttons::kOk);
      // No plain archive ever lies beside the package.
      const std::string tmp = (target.empty() ? package_.string() : target) + ".tmp";
      EXPECT_FALSE(fs::exists(tmp));
    }
    EXPECT_EQ(read_file(package_), package_bytes);
  }
  // Nothing was ever half written: the package made first still opens.
  EXPECT_FALSE(testing::unpack_to(package_, passwords_.editable, tmp_ / "check").empty());
}

TEST_F(Saving, AStrayFileBesideThePackageIsLeftAloneAndNotPacked) {
  // A leftover ".tmp" file that the save must neither overwrite nor pack.
  write_file(package_.string() + ".tmp", "left over from a failed save");
  frm_editor editor(passwords_);
  open(editor, package_);
  change_every_panel(editor);
  EXPECT_TRUE(editor.save_duzezeda());
  EXPECT_EQ(read_file(package_.string() + ".tmp"), "left over from a failed save");
  const fs::path folder = testing::unpack_to(package_, passwords_.editable, tmp_ / "check");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(values_in(folder / "config.xml"), changed_);
  // The leftover's name does not appear among the packed files.
  EXPECT_FALSE(fs::exists(folder / "sample.qmf.tmp"));
}

class Publishing : public Saving {
 protected:
  void SetUp() override {
    Saving::SetUp();
    // The archive must carry the play program, so the tests are skipped until it is built.
    if (!fs::is_regular_file(program_folder() + "/play")) GTEST_SKIP() << "play is not built";
  }

  // The files of an archive, extracted into folder.
  std::set<std::string> extract(const fs::path& archive, const fs::path& folder) {
    Archiver archiver;
    // Any error the archiver reports fails the test with its text.
    archiver.on_error = [](int, const std::string& text) { ADD_FAILURE() << text; };
    archiver.ZipFileName = archive.string();
    archiver.FilesToProcess = "*";
    archiver.ExtractDirectory = folder.string();
    archiver.Extract();
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      // Relative generic paths let the set be compared with plain names whatever folder was used.
      names.insert(e.path().lexically_relative(folder).generic_string());
    }
    return names;
  }

  std::map<std::string, std::string> published_values(const fs::path& archive,
                                                      const std::string& name) {
    const fs::path folder = tmp_ / ("unpacked " + name);
    extract(archive, folder);
    // default.yrk inside the zip is unpacked with the published password.
    const fs::path work =
        testing::unpack_to(folder / "default.yrk", passwords_.published, tmp_ / name);
    EXPECT_FALSE(work.empty());
    return values_in(work / "config.xml");
  }

  fs::path out_ = tmp_ / "out";
};

TEST_F(Publishing, TheArchiveCarriesThePlayerItsSettingsAndThePublishedPackage) {
  frm_editor editor(passwords_);
  open(editor, package_);
  change_every_panel(editor);
  const std::string before = read_file(package_);
  fs::create_directories(out_);
  const fs::path first = out_ / "for friends";  // typed without an extension

  asker_.files = {first.string()};
  editor.publish_duzezeda();
  expect_saved_message(1);
  ASSERT_EQ(asker_.dialogs.size(), 1u);
  EXPECT_EQ(asker_.dialogs[0].title, "Output file to publish");
  EXPECT_EQ(asker_.dialogs[0].filter, "Zip Format (*.zip) | *.zip");
  // The first dialog starts with no name; later ones start with the previous target.
  EXPECT_EQ(asker_.dialogs[0].file_name, "");
  EXPECT_EQ(fs::directory_iterator(out_)->path(), first);
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);

  const fs::path x = tmp_ / "extracted";
  EXPECT_EQ(extract(first, x), (std::set<std::string>{"brightloom.conf", "default.yrk", "play"}));
  EXPECT_EQ(fs::file_size(x / "play"), fs::file_size(program_folder() + "/play"));
  EXPECT_EQ(read_file(x / "play"), read_file(program_folder() + "/play"));
  // Only the published password travels, the user's own.
  EXPECT_EQ(read_file(x / "brightloom.conf"), "published_password = author's own published\n");

  // default.yrk opens only with the published password and holds the changes.
  EXPECT_TRUE(testing::unpack_to(x / "default.yrk", passwords_.editable, tmp_ / "wrong").empty());
  const fs::path work = testing::unpack_to(x / "default.yrk", passwords_.published, tmp_ / "right");
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(values_in(work / "config.xml"), changed_);
  EXPECT_EQ(read_file(work / "resource/holiday.png"), read_file(elsewhere_ / "holiday.png"));
  EXPECT_EQ(read_file(work / "resource/tune.mp3"), read_file(elsewhere_ / "tune.mp3"));
  // A copy of default.yrk stays in crypt_sys after publishing.
  EXPECT_TRUE(fs::is_regular_file(crypt_sys() / "default.yrk"));

  // The editable package is not touched; the window keeps its work.
  EXPECT_EQ(read_file(package_), before);
  EXPECT_EQ(values_in(fs::path(editor.core.temp_folder) / "config.xml"), changed_);

  // A second publish to another path: a second archive; the first keeps its package.
  editor.panel<slider_ctrl>(3)->findChild<QSlider*>("cSlider1")->setValue(2);
  const fs::path second = out_ / "second.zip";
  asker_.files = {second.string()};
  editor.publish_duzezeda();
  expect_saved_message(2);
  EXPECT_EQ(asker_.dialogs[1].file_name, first.string());
  // Each archive keeps the speed it was published with: 8 in the first, 2 in the second.
  EXPECT_EQ(published_values(first, "first")["speed"], "8");
  EXPECT_EQ(published_values(second, "second")["speed"], "2");

  // A cancel publishes nothing, though the dialog still holds the last name.
  asker_.files = {std::nullopt};
  editor.publish_duzezeda();
  EXPECT_EQ(asker_.dialogs[2].file_name, second.string());
  // A cancelled dialog shows no message, so the count stays at two.
  EXPECT_EQ(asker_.messages.size(), 2u);
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 2);
  EXPECT_EQ(read_file(package_), before);
}

// Publishing over an archive on a full disk: the old archive stays whole, nothing is left beside
// it, and once there is room the new one takes its place.
TEST_F(Publishing, AnArchiveAlreadyThereStaysWholeUntilTheNewOneIs) {
  // mount needs root, so the test is skipped for other users.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system to fill needs root";
  const fs::path small = tmp_ / "small disk";
  fs::create_directories(small);
  // A 64 MiB tmpfs whose free space the test can use up.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64m") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    // A lazy detach at scope end unmounts even when an assertion returns early.
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};

  frm_editor editor(passwords_);
  open(editor, package_);
  change_every_panel(editor);
  const fs::path archive = small / "for friends.zip";
  asker_.files = {archive.string()};
  editor.publish_duzezeda();
  expect_saved_message(1);
  const std::string published = read_file(archive);
  ASSERT_EQ(published_values(archive, "first")["speed"], "8");

  // Fill the disk to within half a mebibyte.
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(small.c_str(), &vfs), 0);
  // Free bytes are f_bavail * f_frsize; with 60 MiB free, the filler takes 60 MiB minus 512 KiB.
  const auto free_bytes = static_cast<off_t>(vfs.f_bavail * vfs.f_frsize);
  const fs::path filler = small / "filler";
  {
    const Fd fd(::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    // 512 << 10 is 524288 bytes, left free so that the new archive cannot fit.
    ASSERT_EQ(::posix_fallocate(fd.get(), 0, free_bytes - (512 << 10)), 0);
  }
  editor.panel<slider_ctrl>(3)->findChild<QSlider*>("cSlider1")->setValue(2);
  asker_.files = {archive.string()};
  editor.publish_duzezeda();
  ASSERT_EQ(asker_.messages.size(), 2u);
  // The failure shows the system's ENOSPC text under the title "ZIP error!".
  EXPECT_EQ(asker_.messages[1].title, "ZIP error!");
  EXPECT_NE(asker_.messages[1].text.find(std::strerror(ENOSPC)), std::string::npos)
      << asker_.messages[1].text;
  // The old archive keeps its exact bytes, and the folder holds no file besides it and the filler.
  EXPECT_EQ(read_file(archive), published);
  EXPECT_EQ(names_in(small), (std::set<std::string>{"filler", "for friends.zip"}));

  // With the filler gone there is room, and the new archive replaces the old one under the same
  // name.
  fs::remove(filler);
  asker_.files = {archive.string()};
  editor.publish_duzezeda();
  expect_saved_message(3);
  EXPECT_EQ(published_values(archive, "second")["speed"], "2");
  EXPECT_EQ(names_in(small), (std::set<std::string>{"for friends.zip"}));
}

TEST_F(Publishing, FailuresAreReportedAndLeaveNoArchive) {
  struct Case {
    const char* name;
    std::function<fs::path(frm_editor&)> arrange;  // returns the chosen path
    std::string text_start;
    std::string title;
    // Whether crypt_sys/default.yrk is expected to exist after the case.
    bool new_default_yrk;
  };
  const Case cases[] = {
      {"chosen picture gone",
       [&](frm_editor&) {
         fs::remove(elsewhere_ / "holiday.png");
         return out_ / "a.zip";
       },
       "The creative was not published: a change could not be written into it.\r\n\r\n",
       "Brightloom Vantora", false},
      // The package goes to "crypt_sys" straight away; the publication archive cannot be made.
      {"folder missing", [&](frm_editor&) { return tmp_ / "no such folder" / "a.zip"; },
       "Error creating:\r\n\r\n", "ZIP error!", true},
      // A folder is never replaced, nor removed when it is empty; nothing is made.
      {"chosen path is a folder",
       [&](frm_editor&) {
         fs::create_directories(out_ / "a.zip" / "inside");
         return out_ / "a.zip";
       },
       "The creative was not published: " + (out_ / "a.zip").string() + " is a folder.",
       "Brightloom Vantora", false},
      {"chosen path is an empty folder",
       [&](frm_editor&) {
         fs::create_directories(out_ / "a.zip");
         return out_ / "a.zip";
       },
       "The creative was not published: " + (out_ / "a.zip").string() + " is a folder.",
       "Brightloom Vantora", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh out_ and no default.yrk in crypt_sys, so each case sees only what it made.
    fs::remove_all(out_);
    fs::create_directories(out_);
    fs::remove(crypt_sys() / "default.yrk");
    fs::copy_file(kSample / "resource" / "picture.png", elsewhere_ / "holiday.png",
                  fs::copy_options::overwrite_existing);
    asker_.messages.clear();
    const std::string before = read_file(package_);
    frm_editor editor(passwords_);
    open(editor, package_);
    change_every_panel(editor);
    const fs::path chosen = c.arrange(editor);
    // Recorded so the test can check that a folder stays a folder and that no file appears in its
    // place.
    const bool was_folder = fs::is_directory(chosen);
    asker_.files = {chosen.string()};
    editor.publish_duzezeda();

    ASSERT_EQ(asker_.messages.size(), 1u);
    EXPECT_EQ(asker_.messages[0].text.rfind(c.text_start, 0), 0u) << asker_.messages[0].text;
    EXPECT_EQ(asker_.messages[0].title, c.title);
    EXPECT_EQ(fs::is_directory(chosen), was_folder);
    EXPECT_FALSE(fs::is_regular_file(chosen));
    EXPECT_FALSE(fs::exists(chosen.string() + ".tmp"));
    EXPECT_EQ(fs::exists(crypt_sys() / "default.yrk"), c.new_default_yrk);
    EXPECT_EQ(read_file(package_), before);
  }
}

}  // namespace
}  // namespace brightloom
