/*
 * Drives the main frame through its slots and synthetic mouse events: loading with and without a
 * startup file, the tiled background, the open dialog with its close question, publishing with
 * nothing open, toolbar layout and pictures, and scrolling the editor by dragging the background.
 * The fixture's asker records each dialog and message and hands out the queued answers and file
 * choices, so tests check what was asked as well as what changed. Sizes written in twips become
 * pixels by dividing by 15.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "studio/frm_duzezeda.hpp"
#include "studio_test_support.hpp"

namespace fs = std::filesystem;
using brightloom::testing::StudioTest;

namespace brightloom {
namespace {

// Delivers the event synchronously through sendEvent, so its handlers have run when this returns;
// held is the button state during the event.
void send_mouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                Qt::MouseButtons held) {
  QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// A full click at the widget's centre; the release reports no button held, since the button is up
// by then.
void click(QWidget* widget, Qt::MouseButton button) {
  const QPointF middle(widget->width() / 2.0, widget->height() / 2.0);
  send_mouse(widget, QEvent::MouseButtonPress, middle, button, button);
  send_mouse(widget, QEvent::MouseButtonRelease, middle, button, Qt::NoButton);
}

// The notices checked here are OK-only boxes with the program's title and no icon.
void expect_message(const Message& m, const std::string& text) {
  EXPECT_EQ(m.text, text);
  EXPECT_EQ(m.title, "Brightloom Vantora");
  EXPECT_EQ(m.buttons, Buttons::kOk);
  EXPECT_EQ(m.icon, Icon::kNone);
}

class MainFrame : public StudioTest {
 protected:
  frm_duzezeda frame_{passwords_};
};

TEST_F(MainFrame, LoadWithoutStartupFileMakesTheBaseFolderAndNoEditor) {
  frame_.MDIForm_Load();
  frame_.show();
  EXPECT_EQ(frame_.windowTitle(), "Brightloom Vantora v2.3");
  EXPECT_TRUE(fs::is_directory(crypt_sys()));
  // Only the owner may read, write and enter the base folder; group and others get nothing.
  EXPECT_EQ(fs::status(crypt_sys()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(frame_.editor().is_loaded());
  EXPECT_FALSE(frame_.editor().isVisible());
  EXPECT_TRUE(asker_.messages.empty());
}

TEST_F(MainFrame, LoadWithStartupFileOpensItAtTheTopLeft) {
  const auto package = good_package();
  startup_file = package.string();
  frame_.MDIForm_Load();
  frame_.show();

  frm_editor& editor = frame_.editor();
  EXPECT_TRUE(editor.is_loaded());
  EXPECT_TRUE(editor.isVisible());
  EXPECT_EQ(editor.parentWidget(), frame_.client_area());
  EXPECT_EQ(editor.windowTitle(), "editor");
  EXPECT_EQ(editor.Left(), 0);
  EXPECT_EQ(editor.Top(), 0);
  EXPECT_EQ(editor.pos(), QPoint(0, 0));
  EXPECT_EQ(editor.core.loaded_qmf_file, package.string());
  EXPECT_TRUE(asker_.messages.empty());
}

// The background picture (1024 x 1080 pixels) is repeated over a client area larger than it.
TEST_F(MainFrame, TheBackgroundPictureTilesALargeFrame) {
  frame_.MDIForm_Load();
  frame_.resize(2300, 2400);
  frame_.show();
  const QImage shown = frame_.client_area()->grab().toImage();
  ASSERT_GE(shown.width(), 2100);
  ASSERT_GE(shown.height(), 2200);
  std::set<QRgb> colours;
  // Samples a grid inside the first tile and expects the same colour one tile width (1024) to the
  // right, one tile height (1080) below, and diagonally across both.
  for (int y = 10; y < 1000; y += 97) {
    for (int x = 10; x < 1000; x += 89) {
      colours.insert(shown.pixel(x, y));
      EXPECT_EQ(shown.pixel(x + 1024, y), shown.pixel(x, y)) << x << "," << y;
      EXPECT_EQ(shown.pixel(x, y + 1080), shown.pixel(x, y)) << x << "," << y;
      EXPECT_EQ(shown.pixel(x + 1024, y + 1080), shown.pixel(x, y)) << x << "," << y;
    }
  }
  EXPECT_GT(colours.size(), 10u);  // a picture, not one colour
}

TEST_F(MainFrame, EachOpenRecreatesTheEditorWithANewWorkFolder) {
  const auto first = good_package("first.qmf");
  const auto second = good_package("second.qmf");
  frame_.MDIForm_Load();
  frame_.show();

  asker_.files = {first.string(), second.string()};
  frame_.cmd_open_Click();
  const std::string first_folder = frame_.editor().core.temp_folder;
  // Moving the first editor away lets the check below show that the re-created editor starts again
  // at Top 0.
  frame_.editor().Move(0, -900);
  asker_.answers = {Answer::kNo};  // to the close question before the second open
  frame_.cmd_open_Click();

  ASSERT_EQ(asker_.dialogs.size(), 2u);
  // Both opens use the same dialog; its filter and empty title are checked on the first.
  EXPECT_EQ(asker_.dialogs[0].filter, "Brightloom Editable Duzezedas (*.qmf) | *.qmf");
  EXPECT_EQ(asker_.dialogs[0].title, "");
  frm_editor& editor = frame_.editor();
  EXPECT_TRUE(editor.is_loaded());
  EXPECT_EQ(editor.core.loaded_qmf_file, second.string());
  // A successful open also makes the chosen package the frame's startup_file.
  EXPECT_EQ(startup_file, second.string());
  EXPECT_EQ(editor.Top(), 0);
  // The new editor gets a fresh work folder and the previous one is removed.
  EXPECT_NE(editor.core.temp_folder, first_folder);
  EXPECT_FALSE(fs::exists(first_folder));
  EXPECT_TRUE(fs::exists(fs::path(editor.core.temp_folder) / "config.xml"));
  EXPECT_EQ(frame_.client_area()->findChildren<frm_editor*>().size(), 1);
  // The close question is the only message shown during both opens.
  EXPECT_EQ(asker_.texts(), std::vector<std::string>{testing::close_question(first)});
}

TEST_F(MainFrame, CancellingTheOpenDialogChangesNothing) {
  const auto package = good_package();
  startup_file = package.string();
  frame_.MDIForm_Load();
  frm_editor* before = &frame_.editor();
  const std::string folder = before->core.temp_folder;

  // A nullopt choice plays a dialog closed without picking a file.
  asker_.files = {std::nullopt};
  frame_.cmd_open_Click();
  EXPECT_EQ(asker_.dialogs.size(), 1u);
  EXPECT_EQ(&frame_.editor(), before);
  EXPECT_TRUE(before->is_loaded());
  EXPECT_EQ(before->core.loaded_qmf_file, package.string());
  EXPECT_EQ(before->core.temp_folder, folder);
  // The base folder still holds a single entry, so the cancelled open made no new folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(crypt_sys()), fs::directory_iterator()), 1);
  EXPECT_TRUE(asker_.messages.empty());
}

TEST_F(MainFrame, PublishWithoutAnOpenPackageOnlySaysSo) {
  frame_.MDIForm_Load();
  frame_.cmd_publish_Click();
  ASSERT_EQ(asker_.messages.size(), 1u);
  expect_message(asker_.messages[0], "Please open a file first to publish");

  // A package that failed to open counts as none.
  const auto package = tmp_ / "damaged.qmf";
  write_file(package, "not a package at all");
  asker_.files = {package.string()};
  frame_.cmd_open_Click();
  // The second message is the damaged package's failure report, and the editor stays unloaded.
  ASSERT_EQ(asker_.messages.size(), 2u);
  EXPECT_FALSE(frame_.editor().is_loaded());
  frame_.cmd_publish_Click();
  ASSERT_EQ(asker_.messages.size(), 3u);
  expect_message(asker_.messages[2], "Please open a file first to publish");
}

TEST_F(MainFrame, ToolbarButtonsStandWhereDesigned) {
  struct Case {
    ToolbarButton* button;
    int left_twips;
  };
  // Left edges step by 1560 twips starting at 240.
  const Case cases[] = {{frame_.cmd_open, 240},
                        {frame_.cmd_save, 1800},
                        {frame_.cmd_saveas, 3360},
                        {frame_.cmd_preview, 4920},
                        {frame_.cmd_publish, 6480}};
  frame_.show();
  // Integer division turns twips into pixels: the frame is 1015 by 731, the toolbar strip 41 high,
  // so the client area begins at y 41.
  EXPECT_EQ(frame_.size(), QSize(15225 / 15, 10965 / 15));
  EXPECT_EQ(frame_.Picture1->geometry(), QRect(0, 0, 15225 / 15, 615 / 15));
  EXPECT_EQ(frame_.client_area()->y(), 615 / 15);
  for (const auto& c : cases) {
    EXPECT_EQ(c.button->parentWidget(), frame_.Picture1);
    // Each button is 100 by 35 pixels at the top of the strip; 240 twips gives x 16.
    EXPECT_EQ(c.button->geometry(), QRect(c.left_twips / 15, 0, 1500 / 15, 525 / 15));
    EXPECT_EQ(c.button->toolTip(),
              c.button == frame_.cmd_publish
                  ? "Create stand-alone files of designed content to send via email"
                  : "");
  }
}

TEST_F(MainFrame, AnyMouseButtonSwapsTheButtonPicture) {
  struct Case {
    ToolbarButton* button;
    int released;
    int pressed;
    const char* released_art;
    const char* pressed_art;
  };
  const Case cases[] = {
      {frame_.cmd_open, 1, 2, "open_up.png", "open_down.png"},
      {frame_.cmd_save, 7, 8, "save_up.png", "save_down.png"},
      {frame_.cmd_saveas, 9, 10, "saveas_up.png", "saveas_down.png"},
      {frame_.cmd_preview, 3, 4, "preview_up.png", "preview_down.png"},
      {frame_.cmd_publish, 5, 6, "publish_up.png", "publish_down.png"},
  };
  // The expected pictures come from the source tree's art files and are converted to the list
  // image's format before comparing.
  const std::string art = BRIGHTLOOM_SOURCE_DIR "/assets/art/";
  frame_.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.released_art);
    // ImageList1 is indexed by the numbers in the table, one released and one pressed index per
    // button.
    const QImage released = frame_.ImageList1(c.released).toImage();
    const QImage pressed = frame_.ImageList1(c.pressed).toImage();
    EXPECT_EQ(
        released,
        QImage(QString::fromStdString(art + c.released_art)).convertToFormat(released.format()));
    EXPECT_EQ(
        pressed,
        QImage(QString::fromStdString(art + c.pressed_art)).convertToFormat(pressed.format()));
    ASSERT_NE(released, pressed);
    EXPECT_EQ(c.button->pixmap().toImage(), released);
    // Left, right and middle presses all swap to the pressed picture, and each release swaps back.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
      // Off the button, so that a left release runs no command.
      send_mouse(c.button, QEvent::MouseButtonPress, {5, 5}, b, b);
      EXPECT_EQ(c.button->pixmap().toImage(), pressed);
      send_mouse(c.button, QEvent::MouseButtonRelease, {-5, -5}, b, Qt::NoButton);
      EXPECT_EQ(c.button->pixmap().toImage(), released);
    }
  }
  EXPECT_TRUE(asker_.messages.empty());
  EXPECT_TRUE(asker_.dialogs.empty());
}

TEST_F(MainFrame, OnlyALeftClickRunsTheCommand) {
  frame_.MDIForm_Load();
  frame_.show();
  // Right and middle clicks on open and publish must raise no dialog and no message.
  for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
    click(frame_.cmd_open, b);
    click(frame_.cmd_publish, b);
  }
  EXPECT_TRUE(asker_.dialogs.empty());
  EXPECT_TRUE(asker_.messages.empty());

  // The same buttons run their commands on a left click: open shows the file dialog, publish its
  // notice.
  click(frame_.cmd_open, Qt::LeftButton);
  EXPECT_EQ(asker_.dialogs.size(), 1u);
  click(frame_.cmd_publish, Qt::LeftButton);
  ASSERT_EQ(asker_.messages.size(), 1u);
  EXPECT_EQ(asker_.messages[0].text, "Please open a file first to publish");
}

TEST_F(MainFrame, DraggingTheBackgroundScrollsTheEditor) {
  QWidget* client = frame_.client_area();
  frame_.show();
  // No editor on the screen: the drag creates none.
  send_mouse(client, QEvent::MouseButtonPress, {10, 200}, Qt::LeftButton, Qt::LeftButton);
  send_mouse(client, QEvent::MouseMove, {10, 100}, Qt::NoButton, Qt::LeftButton);
  send_mouse(client, QEvent::MouseButtonRelease, {10, 100}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(frame_.editor().is_loaded());

  startup_file = good_package().string();
  frame_.MDIForm_Load();
  frm_editor& editor = frame_.editor();
  // A tall editor leaves room to scroll it upward.
  editor.set_Height(6000);
  EXPECT_EQ(frame_.drag().editor_top_at_release, 0);

  send_mouse(client, QEvent::MouseButtonPress, {10, 200}, Qt::LeftButton, Qt::LeftButton);
  // The press records its y in twips: 200 pixels times 15 is 3000.
  EXPECT_EQ(frame_.drag().press_y, 3000);
  send_mouse(client, QEvent::MouseMove, {10, 100}, Qt::NoButton, Qt::LeftButton);
  // Moving 100 pixels up moves the editor by the same distance from its anchor 0: Top -1500 twips,
  // y -100 pixels.
  EXPECT_EQ(editor.Top(), -1500);
  EXPECT_EQ(editor.y(), -100);
  send_mouse(client, QEvent::MouseButtonRelease, {10, 100}, Qt::LeftButton, Qt::NoButton);
  // The release stores the new Top as the anchor for the next drag.
  EXPECT_EQ(frame_.drag().editor_top_at_release, -1500);

  // A right press records nothing; a right release still takes the anchor.
  send_mouse(client, QEvent::MouseButtonPress, {10, 400}, Qt::RightButton, Qt::RightButton);
  // press_y still holds the left press's 3000.
  EXPECT_EQ(frame_.drag().press_y, 3000);
  editor.set_Top(-2000);
  send_mouse(client, QEvent::MouseButtonRelease, {10, 400}, Qt::RightButton, Qt::NoButton);
  // The release anchors at whatever Top the editor has then, here the -2000 just set.
  EXPECT_EQ(frame_.drag().editor_top_at_release, -2000);

  // Pressing on the editor itself is no drag.
  send_mouse(&editor, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(frame_.drag().press_y, 3000);

  // A re-created editor starts at Top 0, and so does the next drag.
  asker_.files = {startup_file};
  asker_.answers = {Answer::kNo};
  frame_.cmd_open_Click();
  // The No answer lets the reopen go on, and the new editor resets the anchor to 0.
  EXPECT_EQ(frame_.drag().editor_top_at_release, 0);
}

TEST_F(MainFrame, ClosingTheFrameUnloadsTheEditor) {
  startup_file = good_package().string();
  frame_.MDIForm_Load();
  frame_.show();
  ASSERT_TRUE(frame_.editor().is_loaded());
  asker_.answers = {Answer::kNo};
  // close returns true once the close question is answered No, and that question is the only
  // message.
  EXPECT_TRUE(frame_.close());
  EXPECT_FALSE(frame_.editor().is_loaded());
  EXPECT_EQ(asker_.messages.size(), 1u);
}

}  // namespace
}  // namespace brightloom
