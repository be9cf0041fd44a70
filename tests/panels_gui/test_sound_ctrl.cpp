/*
 * Tests the sound entry's sound_ctrl panel with its SoundValue and the SoundPlayer child
 * WindowsMediaPlayer1. SetUp copies a tone MP3 into work/resource/sound.mp3 and into an outside
 * folder as picked.mp3. Each test feeds the panel as the editor does, then checks whether play and
 * stop are enabled and which source the player was given. It also checks what save writes into
 * entry 1 (full paths, the preview pass) and what copy_to_resource writes (paths under resource,
 * the import pass). File dialogs are answered from the ScriptedAsker's queue.
 */
#include <gtest/gtest.h>

#include <QMediaPlayer>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include <sys/stat.h>

#include "common/temp_dir.hpp"
#include "panel_test_support.hpp"
#include "panels/entry.hpp"
#include "panels/sound_ctrl.hpp"
#include "panels/sound_player.hpp"
#include "platform/asking.hpp"

namespace fs = std::filesystem;

namespace brightloom {
namespace {

using testing::click;

// The tone is read from the source tree and only ever copied, so the fixture file itself is never
// changed.
const fs::path kTone = fs::path(BRIGHTLOOM_SOURCE_DIR) / "tests/fixtures/tone.mp3";

class SoundCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(work_ / "resource");
    fs::copy_file(kTone, work_ / "resource" / "sound.mp3");
    fs::copy_file(kTone, elsewhere_ / "picked.mp3");
    // The panel is made visible before each test, so button states are read on a shown panel.
    panel_.set_Visible(true);
  }

  // Loads a document with one sound entry at position 1 and feeds the panel as the editor
  // does: label, description, default, then the value unless it names no file.
  void feed(const std::string& value, const std::string& default_value = "resource/sound.mp3") {
    ASSERT_TRUE(
        doc_.load_string("<c><main_swf>m.swf</main_swf><s type=\"sound\" label=\"Music\" "
                         "desc=\"Plays along\" default_value=\"" +
                         default_value + "\">" + value + "</s></c>"));
    panel_.label("Music");
    panel_.description("Plays along");
    panel_.default_(full_path(work_.str(), default_value));
    // A value that is_null_value accepts never reaches mp3, so the panel keeps its previous sound.
    // That is why the case loop resets with mp3("") first.
    if (!is_null_value(value)) panel_.mp3(full_path(work_.str(), value));
  }

  // stored reads entry 1 without saving, which shows what an import alone wrote. saved runs the
  // preview save first.
  std::string stored() { return first_value_node(entry_node(doc_.childNodes(), 1)).nodeValue(); }
  std::string saved() {
    value_.save(doc_.childNodes(), 1);
    return stored();
  }
  void import() { value_.copy_to_resource(doc_.childNodes(), 1, work_.str()); }

  std::string in_work(const std::string& relative) { return full_path(work_.str(), relative); }
  QPushButton* button(const char* name) { return panel_.findChild<QPushButton*>(name); }
  PictureButton* picture(const char* name) { return panel_.findChild<PictureButton*>(name); }
  SoundPlayer& player() { return *panel_.findChild<SoundPlayer*>("WindowsMediaPlayer1"); }
  // The panel counts as holding a sound only when play and stop are both enabled.
  bool has_sound() { return button("cmd_play")->isEnabled() && button("cmd_stop")->isEnabled(); }

  TempDir work_;
  TempDir elsewhere_;
  XmlDocument doc_;
  SoundValue value_;
  sound_ctrl panel_{value_};
  ScriptedAsker asker_;
  ScopedAsker scoped_{asker_};
};

TEST_F(SoundCtrlTest, StartsWithoutSoundAndPreview) {
  EXPECT_FALSE(button("cmd_play")->isEnabled());
  EXPECT_FALSE(button("cmd_stop")->isEnabled());
  EXPECT_EQ(panel_.findChild<QLabel*>("Label1")->text(), "Preview");
  EXPECT_EQ(player().source(), "");
}

TEST_F(SoundCtrlTest, FeedingSetsTheStateAndSaveWritesIt) {
  const struct {
    const char* value;
    bool sound;
    bool full_path_saved;  // else "NULL"
    bool played;           // handed to the player: only a file that is there
  } cases[] = {
      {"NULL", false, false, false},
      {"resource/NULL", false, false, false},
      {"resource/sound.mp3", true, true, true},
      {"null", true, true, false},  // lower case is a file name
      {"resource/missing.mp3", true, true, false},
      {"resource/fifo.mp3", true, true, false},
  };
  // A named pipe under resource is a name that exists but is not a regular file. The panel keeps
  // it as a sound and saves its full path, but the player is not given it.
  ASSERT_EQ(::mkfifo((work_ / "resource" / "fifo.mp3").c_str(), 0600), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    panel_.mp3("");  // back to the start state between cases
    feed(c.value);
    EXPECT_EQ(has_sound(), c.sound);
    // in_work joins the work folder and the relative value. That is the form the player and the
    // preview save both use.
    EXPECT_EQ(player().source(), c.played ? in_work(c.value) : "");
    EXPECT_EQ(saved(), c.full_path_saved ? in_work(c.value) : "NULL");
  }
}

TEST_F(SoundCtrlTest, NoSoundIsWrittenAsNullByBothPasses) {
  // resource/NULL counts as no sound, like plain NULL. The import and the preview save both write
  // NULL.
  feed("resource/NULL");
  import();
  EXPECT_EQ(stored(), "NULL");
  EXPECT_EQ(saved(), "NULL");
  // A removed sound, too.
  feed("resource/sound.mp3");
  click(picture("cmd_remove"));
  EXPECT_FALSE(has_sound());
  import();
  EXPECT_EQ(stored(), "NULL");
  EXPECT_EQ(saved(), "NULL");
}

TEST_F(SoundCtrlTest, BrowseTakesAConfirmedFileOnly) {
  feed("resource/sound.mp3");
  const std::string picked = (elsewhere_ / "picked.mp3").string();
  asker_.files.push_back(picked);
  // The queued answer confirms the dialog. The outside pick becomes the player's source and is
  // saved as its full path.
  click(picture("cmd_browse"));
  ASSERT_EQ(asker_.dialogs.size(), 1u);
  EXPECT_EQ(asker_.dialogs[0].filter, "Mpeg 3 (*.mp3) | *.mp3");
  EXPECT_TRUE(has_sound());
  EXPECT_EQ(player().source(), picked);
  EXPECT_EQ(saved(), picked);

  // Removed, then the dialog cancelled while it still holds the earlier name: stays removed.
  click(picture("cmd_remove"));
  click(picture("cmd_browse"));
  ASSERT_EQ(asker_.dialogs.size(), 2u);
  // The second dialog opens with the earlier pick as its file name. No answer is queued for it.
  EXPECT_EQ(asker_.dialogs[1].file_name, picked);
  EXPECT_FALSE(has_sound());
  EXPECT_EQ(player().source(), "");
  EXPECT_EQ(saved(), "NULL");
}

TEST_F(SoundCtrlTest, DefaultButtonGoesToTheDefaultOrRemoves) {
  // NULL.mp3 is a file name and not the null marker. It counts as a sound although no such file
  // exists, so the player is not given it.
  const struct {
    const char* default_value;
    bool sound;
    bool played;
  } cases[] = {
      {"resource/sound.mp3", true, true},
      {"NULL", false, false},
      {"resource/NULL", false, false},
      {"resource/NULL.mp3", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.default_value);
    // The fed value other.mp3 does not exist; the default button replaces it in every case.
    feed("resource/other.mp3", c.default_value);
    click(picture("cmd_default"));
    EXPECT_EQ(has_sound(), c.sound);
    EXPECT_EQ(player().source(), c.played ? in_work(c.default_value) : "");
    EXPECT_EQ(saved(), c.sound ? in_work(c.default_value) : "NULL");
  }
}

TEST_F(SoundCtrlTest, UnchangedSoundIsNeitherCopiedNorRewritten) {
  feed("resource/sound.mp3");
  // The stored file's time is recorded so that any copy onto itself would show as a change.
  const auto before = fs::last_write_time(work_ / "resource" / "sound.mp3");
  // The second pass sees a value that is already relative to the work folder and must leave both
  // the file and the entry as they are.
  for (int pass = 0; pass < 2; ++pass) {
    import();
    EXPECT_EQ(saved(), "resource/sound.mp3");
  }
  EXPECT_EQ(fs::last_write_time(work_ / "resource" / "sound.mp3"), before);
  EXPECT_EQ(player().source(), in_work("resource/sound.mp3"));
}

TEST_F(SoundCtrlTest, APickedFileIsImportedWhileThePlayerKeepsIt) {
  feed("resource/sound.mp3");
  const std::string picked = (elsewhere_ / "picked.mp3").string();
  asker_.files.push_back(picked);
  click(picture("cmd_browse"));
  import();
  // Import copies the outside pick into resource under its own name and rewrites the entry
  // relative to the work folder. The player keeps the outside path it was given, and the old
  // sound.mp3 stays.
  EXPECT_EQ(stored(), "resource/picked.mp3");
  EXPECT_EQ(saved(), "resource/picked.mp3");
  EXPECT_EQ(read_file(work_ / "resource" / "picked.mp3"), read_file(kTone));
  EXPECT_TRUE(fs::exists(work_ / "resource" / "sound.mp3"));
  EXPECT_EQ(player().source(), picked);
  EXPECT_TRUE(has_sound());
}

TEST_F(SoundCtrlTest, APickedFileNamedLikeTheStoredOneIsStoredBesideIt) {
  feed("resource/sound.mp3");
  write_file(elsewhere_ / "sound.mp3", "another sound");
  asker_.files.push_back((elsewhere_ / "sound.mp3").string());
  click(picture("cmd_browse"));
  import();
  // The name sound.mp3 is already used in resource, so the new file is stored as sound (2).mp3.
  // The stored file keeps the tone's bytes.
  EXPECT_EQ(stored(), "resource/sound (2).mp3");
  EXPECT_EQ(read_file(work_ / "resource" / "sound.mp3"), read_file(kTone));
  EXPECT_EQ(read_file(work_ / "resource" / "sound (2).mp3"), "another sound");
  EXPECT_EQ(saved(), "resource/sound (2).mp3");
}

TEST_F(SoundCtrlTest, ADefaultInsideResourceIsStoredWithoutACopy) {
  write_file(work_ / "resource" / "other.mp3", "other");
  feed("resource/other.mp3", "resource/sound.mp3");
  click(picture("cmd_default"));
  import();
  // The default already lies in resource, so import stores its relative path as it is, and
  // other.mp3 is left in place.
  EXPECT_EQ(stored(), "resource/sound.mp3");
  EXPECT_EQ(read_file(work_ / "resource" / "sound.mp3"), read_file(kTone));
  EXPECT_EQ(read_file(work_ / "resource" / "other.mp3"), "other");
}

TEST_F(SoundCtrlTest, AFailedImportChangesNothingAndPreviewWritesFullPaths) {
  feed("resource/sound.mp3");
  const std::string picked = (elsewhere_ / "picked.mp3").string();
  asker_.files.push_back(picked);
  click(picture("cmd_browse"));
  // With the resource folder removed, the copy cannot be made. The import throws, the stored entry
  // still names sound.mp3, and the folder is not created again.
  fs::remove_all(work_ / "resource");
  EXPECT_THROW(import(), PanelError);
  EXPECT_EQ(stored(), "resource/sound.mp3");
  EXPECT_FALSE(fs::exists(work_ / "resource"));
  // The preview pass saves without importing: the full path as picked.
  EXPECT_EQ(saved(), picked);
  // No entry at that position.
  EXPECT_THROW(value_.save(doc_.childNodes(), 5), PanelError);
  EXPECT_THROW(value_.copy_to_resource(doc_.childNodes(), 5, work_.str()), PanelError);
}

TEST_F(SoundCtrlTest, PlayAndStopDriveThePlayer) {
  feed("resource/sound.mp3");
  QMediaPlayer& media = *player().media();
  // The test is skipped rather than failed where Qt Multimedia has no backend to play with.
  if (!player().available()) GTEST_SKIP() << "no Qt Multimedia backend on this machine";
  // Loading ends in either status within 10 seconds. Requiring LoadedMedia afterwards prints the
  // player's error text if it failed.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return media.mediaStatus() == QMediaPlayer::LoadedMedia ||
               media.mediaStatus() == QMediaPlayer::InvalidMedia;
      },
      10000));
  ASSERT_EQ(media.mediaStatus(), QMediaPlayer::LoadedMedia) << media.errorString().toStdString();
  // Loading does not start it.
  EXPECT_FALSE(player().playing());

  click(button("cmd_play"));
  // Playback state changes asynchronously, so both play and stop are waited for, up to 5 seconds
  // each.
  EXPECT_TRUE(QTest::qWaitFor([&] { return player().playing(); }, 5000));
  click(button("cmd_stop"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !player().playing(); }, 5000));
  EXPECT_EQ(media.playbackState(), QMediaPlayer::StoppedState);
}

TEST_F(SoundCtrlTest, AFileThatDoesNotPlayIsHandedOnQuietly) {
  write_file(work_ / "resource" / "broken.mp3", "this is no MP3 at all");
  for (const char* value : {"resource/broken.mp3", "resource/missing.mp3"}) {
    SCOPED_TRACE(value);
    // Play and stop are clicked on a file that cannot play, and on a file that is missing and
    // never given to the player. The waits leave time for the player to settle before playing() is
    // read. Both values still save as full paths.
    feed(value);
    EXPECT_EQ(player().source(), fs::exists(in_work(value)) ? in_work(value) : "");
    click(button("cmd_play"));
    QTest::qWait(300);
    click(button("cmd_stop"));
    QTest::qWait(100);
    EXPECT_FALSE(player().playing());
    EXPECT_EQ(saved(), in_work(value));
  }
}

}  // namespace
}  // namespace brightloom
