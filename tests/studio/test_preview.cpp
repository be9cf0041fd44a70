/*
 * Drives the editor's preview command and checks the player window it shows. A picture picked in a
 * panel is previewed from where it lies on disk, later previews reuse the same window, and a
 * closed window is made again. Failures to prepare the preview are reported as one message. The
 * Preview fixture owns a shown editor, opens the sample package, and writes one-colour PNGs that
 * the picture panel picks through the scripted asker. count_of samples the player's view to tell
 * whether that colour reached the screen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/player_window_states.hpp"
#include "panels/file_browser.hpp"
#include "platform/flash/flash_view.hpp"
#include "studio/frm_editor.hpp"
#include "studio/frm_preview.hpp"
#include "studio_test_support.hpp"

namespace fs = std::filesystem;
using brightloom::testing::StudioTest;

namespace brightloom {
namespace {

using testing::is_full_screen;
using testing::is_normal;
using testing::wait_for;

using studio::frmPlayer;

// Pixels of the view near colour.
int count_of(FlashView& view, QColor colour) {
  // Tests every second pixel in both directions, so a quarter of the view is sampled: a 640x480
  // view gives at most 320*240 = 76800 counted pixels.
  const QImage shot = view.grab().toImage();
  int count = 0;
  for (int y = 0; y < shot.height(); y += 2) {
    for (int x = 0; x < shot.width(); x += 2) {
      const QColor c = shot.pixelColor(x, y);
      // A pixel matches when the sum of its absolute red, green and blue differences is below 24;
      // for example, (0x12,0xd0,0xc8) against (0x10,0xd0,0xc8) differs by 2 and counts.
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          24) {
        ++count;
      }
    }
  }
  return count;
}

class Preview : public StudioTest {
 protected:
  void TearDown() override {
    // frmPlayer::loaded() is null when no preview ran, and deleting a null pointer does nothing;
    // the window has no parent, so nothing else deletes it.
    delete frmPlayer::loaded();
    StudioTest::TearDown();
  }

  // The editor with the sample creative open, whose movie shows the picture entry (position 2).
  void open_sample() {
    const auto package = sample_package();
    editor_.Show();
    editor_.open_duzezeda(package.string());
    ASSERT_TRUE(asker_.messages.empty());
    ASSERT_NE(editor_.panel<file_browser>(2), nullptr);
  }

  // A one-colour picture somewhere outside the work folder, chosen in the picture panel.
  std::string pick_picture(const std::string& name, QColor colour) {
    // A folder under tmp_ but outside the work folder, and a name that may hold spaces and
    // non-ASCII characters such as "pic ü 1.png".
    const fs::path path = tmp_ / "my pictures" / name;
    fs::create_directories(path.parent_path());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    // The queued path is what the browse button's file dialog returns to the picture panel.
    asker_.files = {path.string()};
    editor_.panel<file_browser>(2)->cmd_browse_Click();
    return path.string();
  }

  std::string work_config() const {
    // Reads config.xml from the work folder, where the preview writes it, rather than the editor's
    // in-memory document.
    return read_file(fs::path(editor_.core.temp_folder) / "config.xml");
  }

  frm_editor editor_{passwords_};
};

TEST_F(Preview, WithoutAPackageOnlySaysSo) {
  editor_.Show();
  editor_.preview_duzezeda();
  ASSERT_EQ(asker_.messages.size(), 1u);
  EXPECT_EQ(asker_.messages[0].text, "Please open a file to preview");
  EXPECT_EQ(asker_.messages[0].title, "Brightloom Vantora");
  EXPECT_EQ(asker_.messages[0].icon, Icon::kNone);
  EXPECT_EQ(frmPlayer::loaded(), nullptr);
}

TEST_F(Preview, PlaysThePictureJustPickedFromWhereItLies) {
  open_sample();
  const QColor colour(0x10, 0xd0, 0xc8);
  const std::string picked = pick_picture("pic ü 1.png", colour);

  editor_.preview_duzezeda();
  EXPECT_TRUE(asker_.messages.empty());
  // Nothing imported: the work folder's config.xml names the file where it lies.
  EXPECT_NE(work_config().find(">" + picked + "</picture>"), std::string::npos) << work_config();
  EXPECT_FALSE(fs::exists(fs::path(editor_.core.temp_folder) / "resource" / "pic ü 1.png"));

  frmPlayer* player = frmPlayer::loaded();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->isVisible());
  EXPECT_EQ(player->parentWidget(), nullptr);
  EXPECT_EQ(player->windowTitle(), "Brightloom Duzezeda Player");
  EXPECT_EQ(player->ShockwaveFlash1->pos(), QPoint(0, 0));
  EXPECT_EQ(player->ShockwaveFlash1->AllowFullScreen(), "false");
  EXPECT_EQ(player->ShockwaveFlash1->Movie().toStdString(), editor_.core.temp_folder + "/main.swf");
  EXPECT_TRUE(is_normal(*player));  // the first preview is no full screen
  // wait_for polls, because the movie draws the picture only after loading; more than 2000 sampled
  // pixels means roughly 8000 screen pixels of that colour.
  EXPECT_TRUE(wait_for([&] { return count_of(*player->ShockwaveFlash1, colour) > 2000; }))
      << "the movie does not show the picked picture";

  // Saving's loops after the preview import the file and store "resource/" + its name.
  editor_.core.flush();
  EXPECT_NE(editor_.core.config_doc.xml().find(">resource/pic ü 1.png</picture>"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(fs::path(editor_.core.temp_folder) / "resource" / "pic ü 1.png"));
}

TEST_F(Preview, ASecondPreviewReusesTheWindowAsItIs) {
  open_sample();
  pick_picture("first.png", Qt::red);
  editor_.preview_duzezeda();
  frmPlayer* player = frmPlayer::loaded();
  ASSERT_NE(player, nullptr);
  // Kept so it can be compared after the second preview: an equal pointer shows the window's load
  // step was not run again.
  const clsStyle* style = player->form_style.get();
  // A size the second preview must leave as it is.
  player->resize(600, 450);

  const QColor colour(0x30, 0x40, 0xe0);
  const std::string picked = pick_picture("second.png", colour);
  editor_.preview_duzezeda();
  // The same window, its load step not run again, its size kept; config.xml written anew and
  // the movie set again.
  EXPECT_EQ(frmPlayer::loaded(), player);
  EXPECT_EQ(player->form_style.get(), style);
  EXPECT_EQ(player->size(), QSize(600, 450));
  EXPECT_NE(work_config().find(">" + picked + "</picture>"), std::string::npos);
  EXPECT_TRUE(wait_for([&] { return count_of(*player->ShockwaveFlash1, colour) > 1000; }));

  // Full screen before a third preview, which must keep that state rather than reset it.
  player->cmd_fullscreen_Click();
  ASSERT_TRUE(is_full_screen(*player));
  editor_.preview_duzezeda();
  EXPECT_EQ(frmPlayer::loaded(), player);
  EXPECT_TRUE(is_full_screen(*player));
  EXPECT_TRUE(asker_.messages.empty());

  // Esc, as in the player.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(player, &press);
  // Timer1_Timer is run by hand right after the key press; only after both is the window expected
  // back to normal.
  player->Timer1_Timer();
  EXPECT_TRUE(is_normal(*player));
}

TEST_F(Preview, AClosedWindowIsMadeAfreshAndOutlivesTheEditor) {
  open_sample();
  editor_.preview_duzezeda();
  frmPlayer* first = frmPlayer::loaded();
  ASSERT_NE(first, nullptr);
  // Going full screen before closing lets the check on the second window show that a fresh window
  // starts normal.
  first->cmd_fullscreen_Click();
  EXPECT_TRUE(first->close());
  // loaded() does not turn null during close(), so the test polls until it does.
  ASSERT_TRUE(wait_for([] { return frmPlayer::loaded() == nullptr; }));
  // Closing it removes nothing.
  EXPECT_TRUE(fs::exists(fs::path(editor_.core.temp_folder) / "config.xml"));

  editor_.preview_duzezeda();
  frmPlayer* second = frmPlayer::loaded();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(is_normal(*second));

  // Closing the editor leaves the preview open.
  asker_.answers = {Answer::kNo};
  EXPECT_TRUE(editor_.Unload());
  EXPECT_FALSE(fs::exists(crypt_sys()));
  // Lets any deferred work from the unload run before checking that the preview window survived
  // it.
  QApplication::processEvents();
  EXPECT_EQ(frmPlayer::loaded(), second);
  EXPECT_TRUE(second->isVisible());
}

TEST_F(Preview, FailuresAreReportedWithoutACrash) {
  // A config.xml with no main_swf element, packed with the editable password so the editor can
  // open it.
  write_file(tmp_ / "no main_swf" / "config.xml",
             "<creative><x>none</x>"
             "<picture type=\"image\" label=\"P\" desc=\"D\" default_value=\"NULL\">NULL</picture>"
             "</creative>");
  testing::pack_folder(tmp_ / "no main_swf", tmp_ / "no main_swf.qmf", passwords_.editable);
  const std::string prepared = "The preview could not be prepared:";

  // message is only a prefix, matched with rfind(prefix, 0) == 0; window tells whether a player
  // window is expected after the failure.
  struct Case {
    const char* name;
    fs::path package;
    std::function<void(frm_editor&)> spoil;
    std::string message;  // its start
    Icon icon;
    bool window;
  };
  const Case cases[] = {
      {"main_swf missing", tmp_ / "no main_swf.qmf", [](frm_editor&) {},
       "Error in XML parsing for main_swf", Icon::kNone, true},
      {"config.xml cannot be written", good_package(),
       [](frm_editor& e) {
         const fs::path config = fs::path(e.core.temp_folder) / "config.xml";
         fs::remove(config);
         // config.xml becomes a folder holding a file, so writing the file fails.
         write_file(config / "in the way", "x");
       },
       prepared, Icon::kExclamation, false},
      {"an entry gone from the document", good_package("gone.qmf"),
       [](frm_editor& e) { ASSERT_TRUE(e.core.config_doc.load_string("<creative/>")); }, prepared,
       Icon::kExclamation, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a player window, so the window check sees only what this case made.
    delete frmPlayer::loaded();
    frm_editor editor(passwords_);
    editor.Show();
    editor.open_duzezeda(c.package.string());
    // Guards that the package opened, so a failure comes from the spoil step and not from opening.
    ASSERT_FALSE(editor.core.loaded_qmf_file.empty());
    c.spoil(editor);
    asker_.messages.clear();

    editor.preview_duzezeda();
    ASSERT_EQ(asker_.messages.size(), 1u);
    EXPECT_EQ(asker_.messages[0].text.rfind(c.message, 0), 0u) << asker_.messages[0].text;
    EXPECT_EQ(asker_.messages[0].title, "Brightloom Vantora");
    EXPECT_EQ(asker_.messages[0].icon, c.icon);
    EXPECT_EQ(frmPlayer::loaded() != nullptr, c.window);
    if (c.window) {
      // In the main_swf case the window appears, but no movie is set in it.
      EXPECT_TRUE(frmPlayer::loaded()->ShockwaveFlash1->Movie().isEmpty());
    }
  }
}

}  // namespace
}  // namespace brightloom
