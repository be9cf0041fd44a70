/*
 * Exercises the picture entry's file_browser panel together with its PictureValue. The preview
 * label ImageStudio1 and the SWF box follow the path given to current_pic, and the browse, default
 * and remove buttons change the chosen file. save and copy_to_resource then write the entry at
 * position 1 of a small XML document. File dialogs are answered from the ScriptedAsker's queue,
 * installed through ScopedAsker for the fixture's life. Pictures sit in a work folder holding
 * resource/a.png and in an outside folder holding two different b.png files.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>

#include <sys/stat.h>

#include <filesystem>

#include "common/temp_dir.hpp"
#include "panels/entry.hpp"
#include "panels/file_browser.hpp"
#include "panels_gui_support.hpp"
#include "platform/asking.hpp"

namespace brightloom {
namespace {

using testing::write_picture;

class FileBrowser : public ::testing::Test {
 protected:
  // The pictures are red, green and blue, so the centre colour of the preview tells which file is
  // shown. a.png is wide at 300 x 100, and both b.png files are tall at 100 x 300, which gives the
  // fitted sizes checked below.
  void SetUp() override {
    write_picture(work_ / "resource" / "a.png", 300, 100, Qt::red);
    write_picture(elsewhere_ / "b.png", 100, 300, Qt::green);
    write_picture(elsewhere_ / "other" / "b.png", 100, 300, Qt::blue);
    ASSERT_TRUE(doc_.load_string("<c><m/><e type=\"image\">resource/a.png</e></c>"));
  }
  QWidget* child(const char* name) { return panel_.findChild<QWidget*>(name); }
  bool preview_shown() { return !child("ImageStudio1")->isHidden(); }
  bool swf_shown() { return !child("pic_swf")->isHidden(); }
  // Samples the centre of the preview pixmap, away from any edge left by scaling.
  QColor preview_colour() {
    const QPixmap p = static_cast<QLabel*>(child("ImageStudio1"))->pixmap();
    return p.toImage().pixelColor(p.width() / 2, p.height() / 2);
  }
  // Runs the preview save first and then reads the first value node of entry 1, so each call
  // reflects the panel's state at that moment.
  std::string saved() {
    value_.save(doc_.childNodes(), 1);
    return first_value_node(entry_node(doc_.childNodes(), 1)).nodeValue();
  }

  TempDir work_;
  TempDir elsewhere_;
  XmlDocument doc_;
  ScriptedAsker asker_;
  // Declared after asker_, so it is built after the asker it refers to and destroyed before it.
  ScopedAsker scoped_{asker_};
  PictureValue value_;
  QWidget window_;
  // Declared last, so the value and the parent window it is given already exist when it is built.
  file_browser panel_{value_, &window_};
};

TEST_F(FileBrowser, ControlsStandWhereDesigned) {
  const struct {
    const char* name;
    QRect rect;
  } controls[] = {
      {"cmd_browse", {16, 48, 92, 21}},  {"cmd_default", {112, 48, 92, 21}},
      {"cmd_remove", {208, 48, 92, 21}}, {"ImageStudio1", {440, 48, 145, 105}},
      {"pic_swf", {440, 48, 145, 105}},  {"lbl_swf", {56, 40, 41, 41}},
  };
  for (const auto& c : controls) {
    ASSERT_NE(child(c.name), nullptr) << c.name;
    EXPECT_EQ(child(c.name)->geometry(), c.rect) << c.name;
  }
  // Each button is a label carrying a 92 x 21 pixmap, the same size as its rect.
  for (const char* button : {"cmd_browse", "cmd_default", "cmd_remove"}) {
    EXPECT_EQ(static_cast<QLabel*>(child(button))->pixmap().size(), QSize(92, 21)) << button;
  }
  EXPECT_EQ(static_cast<QLabel*>(child("lbl_swf"))->text(), "SWF");
  EXPECT_FALSE(preview_shown());
  EXPECT_FALSE(swf_shown());
  // The panel has a parent that is never shown, so it reports hidden.
  EXPECT_TRUE(panel_.isHidden());
}

TEST_F(FileBrowser, PreviewFitsThePictureOrShowsTheSwfBox) {
  panel_.current_pic((work_ / "resource" / "a.png").string());
  EXPECT_TRUE(preview_shown());
  EXPECT_FALSE(swf_shown());
  // a.png, at 300 x 100, is fitted into the 145 x 105 box keeping its 3:1 ratio. The width is the
  // limit: 145 wide gives 48 high, 145 / 3 rounded down. The tall b.png is limited by height
  // instead: 105 / 3 = 35 wide.
  EXPECT_EQ(static_cast<QLabel*>(child("ImageStudio1"))->pixmap().size(), QSize(145, 48));
  EXPECT_EQ(preview_colour(), QColor(Qt::red));

  panel_.current_pic((elsewhere_ / "b.png").string());
  EXPECT_EQ(static_cast<QLabel*>(child("ImageStudio1"))->pixmap().size(), QSize(35, 105));

  // Not a picture, or no plain file: no picture, never the previous one.
  write_file(elsewhere_ / "text.png", "not a picture");
  // A named pipe gives a .png name that exists but is not a plain file.
  ASSERT_EQ(::mkfifo((elsewhere_ / "fifo.png").c_str(), 0600), 0);
  for (const char* name : {"text.png", "fifo.png", "missing.png"}) {
    // b.png is shown before each bad name, so the check proves the earlier picture is cleared and
    // not left in the label.
    panel_.current_pic((elsewhere_ / "b.png").string());
    panel_.current_pic((elsewhere_ / name).string());
    EXPECT_FALSE(preview_shown()) << name;
    EXPECT_TRUE(static_cast<QLabel*>(child("ImageStudio1"))->pixmap().isNull()) << name;
  }

  // A name ending in lower-case .swf shows the SWF box in place of a preview. The file need not
  // exist.
  panel_.current_pic((elsewhere_ / "movie.swf").string());
  EXPECT_TRUE(swf_shown());
  EXPECT_FALSE(preview_shown());
  // Capitals get no SWF box.
  panel_.current_pic((elsewhere_ / "movie.SWF").string());
  EXPECT_FALSE(swf_shown());

  panel_.current_pic((work_ / "resource" / "a.png").string());
  // Remove clears both the preview and the SWF box, and the value then saves as the literal NULL.
  panel_.cmd_remove_Click();
  EXPECT_FALSE(preview_shown());
  EXPECT_FALSE(swf_shown());
  EXPECT_EQ(saved(), "NULL");
}

TEST_F(FileBrowser, HugeAndOneBitPicturesPreviewAtTheBoxSize) {
  // 8000 x 6000 decodes to more than Qt reads at once; it is read at the box's size.
  {
    QImage photo(8000, 6000, QImage::Format_RGB32);
    photo.fill(QColor(0, 0, 255));
    ASSERT_TRUE(photo.save(QString::fromStdString((elsewhere_ / "photo.jpg").string()), "JPG"));
  }
  panel_.current_pic((elsewhere_ / "photo.jpg").string());
  EXPECT_TRUE(preview_shown());
  // The 8000 x 6000 photo has a 4:3 ratio and is limited by the box height: 105 * 4 / 3 = 140
  // wide.
  EXPECT_EQ(static_cast<QLabel*>(child("ImageStudio1"))->pixmap().size(), QSize(140, 105));
  const QColor blue = preview_colour();
  // JPEG compression shifts colours slightly, so blue is checked within a margin rather than for
  // an exact value.
  EXPECT_LT(blue.red() + blue.green(), 16);
  EXPECT_GT(blue.blue(), 240);

  // A picture of two colours, stored with one bit a pixel, scaled into the box.
  QImage mono(301, 217, QImage::Format_Mono);
  // Index 0 is red, and filling with 0 makes every pixel red. Every sample on a 7-pixel grid of
  // the scaled preview must therefore be red.
  mono.setColorTable({QColor(Qt::red).rgb(), QColor(Qt::white).rgb()});
  mono.fill(0);
  ASSERT_TRUE(mono.save(QString::fromStdString((elsewhere_ / "mono.png").string()), "PNG"));
  // Confirms the saved PNG really reads back one bit deep, so the preview is given a one-bit
  // picture.
  ASSERT_EQ(QImage(QString::fromStdString((elsewhere_ / "mono.png").string())).depth(), 1);
  panel_.current_pic((elsewhere_ / "mono.png").string());
  const QImage shown = static_cast<QLabel*>(child("ImageStudio1"))->pixmap().toImage();
  for (int y = 0; y < shown.height(); y += 7) {
    for (int x = 0; x < shown.width(); x += 7) {
      ASSERT_EQ(shown.pixelColor(x, y), QColor(Qt::red)) << x << "," << y;
    }
  }
}

TEST_F(FileBrowser, BrowseTakesTheChosenFileAndCancelChangesNothing) {
  panel_.current_pic((work_ / "resource" / "a.png").string());
  // std::nullopt answers the dialog as cancelled. The saved value and the preview must stay on
  // a.png.
  asker_.files.push_back(std::nullopt);
  panel_.cmd_browse_Click();
  ASSERT_EQ(asker_.dialogs.size(), 1u);
  EXPECT_EQ(asker_.dialogs[0].filter,
            "All suported types ( *.jpg,*.png,*.gif,*.swf) | *.jpg;*.png;*.gif;*.swf");
  EXPECT_EQ(saved(), (work_ / "resource" / "a.png").string());
  EXPECT_EQ(preview_colour(), QColor(Qt::red));

  asker_.files.push_back((elsewhere_ / "b.png").string());
  panel_.cmd_browse_Click();
  EXPECT_EQ(preview_colour(), QColor(Qt::green));
  // Nothing is copied before the import.
  EXPECT_EQ(saved(), (elsewhere_ / "b.png").string());
  EXPECT_FALSE(std::filesystem::exists(work_ / "resource" / "b.png"));
}

TEST_F(FileBrowser, AfterAnImportThePreviewShowsWhatTheWorkFolderHolds) {
  // The default names NULL inside the work folder, so cmd_default at the end leaves no picture.
  panel_.default_((work_ / "NULL").string());
  asker_.files.push_back((elsewhere_ / "b.png").string());
  panel_.cmd_browse_Click();
  // Import copies the picked outside file into work/resource and rewrites the entry relative to
  // the work folder. The preview stays green, now showing the copy.
  value_.copy_to_resource(doc_.childNodes(), 1, work_.str());
  EXPECT_EQ(saved(), "resource/b.png");
  EXPECT_TRUE(preview_shown());
  EXPECT_EQ(preview_colour(), QColor(Qt::green));

  // Another b.png is stored beside the first, and shown.
  asker_.files.push_back((elsewhere_ / "other" / "b.png").string());
  panel_.cmd_browse_Click();
  EXPECT_EQ(preview_colour(), QColor(Qt::blue));
  value_.copy_to_resource(doc_.childNodes(), 1, work_.str());
  // A second b.png arriving where one is already stored gets the numbered name b (2).png. The
  // first copy keeps the bytes of the green file.
  EXPECT_EQ(saved(), "resource/b (2).png");
  EXPECT_EQ(preview_colour(), QColor(Qt::blue));
  EXPECT_EQ(read_file(work_ / "resource" / "b.png"), read_file(elsewhere_ / "b.png"));

  // A file outside that the user did not pick here is never imported.
  panel_.current_pic((elsewhere_ / "b.png").string());
  // The outside path was set through current_pic and not picked with browse. Import writes NULL
  // and hides the preview instead of copying the file.
  value_.copy_to_resource(doc_.childNodes(), 1, work_.str());
  EXPECT_EQ(saved(), "NULL");
  EXPECT_FALSE(preview_shown());

  // The default is the NULL set at the start, so restoring it leaves no picture either.
  panel_.cmd_default_Click();
  EXPECT_FALSE(preview_shown());
  EXPECT_EQ(saved(), "NULL");
}

}  // namespace
}  // namespace brightloom
