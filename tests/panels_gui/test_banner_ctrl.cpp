/*
 * Checks the banner panel, which shows one picture file in a label named Image1. Each test writes
 * a picture into a temporary folder and hands its path to image(). It then grabs the panel and
 * compares the result pixel by pixel with the file. The fixture's members are built in order: the
 * value, then a parent window, then the panel over both.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "common/temp_dir.hpp"
#include "panels/banner_ctrl.hpp"
#include "panels_gui_support.hpp"

namespace brightloom {
namespace {

using testing::write_picture;

class BannerCtrl : public ::testing::Test {
 protected:
  // The panel is shown before the grab so the capture holds its drawn content. Both this image and
  // picture() are converted to RGB32, so QImage equality compares pixels and not storage formats.
  QImage shown() {
    panel_.show();
    return panel_.grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  QImage picture(const std::string& name) {
    return QImage(QString::fromStdString((tmp_ / name).string()))
        .convertToFormat(QImage::Format_RGB32);
  }

  TempDir tmp_;
  TitleValue value_;
  QWidget window_;
  banner_ctrl panel_{value_, &window_};
};

TEST_F(BannerCtrl, ShowsThePictureUnscaledFromTheTopLeftCutAtThePanelsEdges) {
  // The panel element is 609 x 169 pixels (9135 x 2535 twips).
  EXPECT_EQ(panel_.size(), QSize(609, 169));
  // exact.png is eight rows taller than the panel, and large.png is larger both ways. Each is cut
  // at the panel's edges, so the label rect is the picture size bounded to 609 x 169.
  for (const auto& [name, size] :
       {std::pair{"exact.png", QSize(609, 177)}, std::pair{"large.png", QSize(800, 300)}}) {
    SCOPED_TRACE(name);
    write_picture(tmp_ / name, size.width(), size.height(), Qt::black, true);
    panel_.image((tmp_ / name).string());
    auto* image = panel_.findChild<QLabel*>("Image1");
    ASSERT_NE(image, nullptr);
    // Only what the panel shows is read.
    EXPECT_EQ(image->geometry(), QRect(QPoint(0, 0), size.boundedTo(panel_.size())));
    EXPECT_EQ(shown(), picture(name).copy(0, 0, 609, 169));
  }
}

TEST_F(BannerCtrl, ASmallerPictureLeavesTheRestInTheBackground) {
  write_picture(tmp_ / "small.png", 100, 50, Qt::red);
  panel_.image((tmp_ / "small.png").string());
  const QImage grabbed = shown();
  EXPECT_EQ(grabbed.pixelColor(99, 49), QColor(Qt::red));
  // (100, 10) is one pixel past the right edge of the 100 x 50 picture, and (10, 50) is one past
  // its bottom. Both must show the palette's window colour.
  EXPECT_EQ(grabbed.pixelColor(100, 10), panel_.palette().color(QPalette::Window));
  EXPECT_EQ(grabbed.pixelColor(10, 50), panel_.palette().color(QPalette::Window));
}

TEST_F(BannerCtrl, AMissingOrBrokenPictureFailsAndKeepsWhatWasShown) {
  write_picture(tmp_ / "title.png", 609, 177, Qt::blue);
  panel_.image((tmp_ / "title.png").string());
  write_file(tmp_ / "broken.png", "no picture");
  // The literal name NULL is refused like a missing or unreadable file. After all three failures,
  // the blue picture set before them must still be the one shown.
  for (const char* name : {"missing.png", "broken.png", "NULL"}) {
    EXPECT_THROW(panel_.image((tmp_ / name).string()), PanelError) << name;
  }
  EXPECT_EQ(shown().pixelColor(300, 100), QColor(Qt::blue));
}

}  // namespace
}  // namespace brightloom
