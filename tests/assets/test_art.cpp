/*
 * Checks that every picture the windows use is built into the Qt resources and has the pixel size
 * the layout depends on.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "assets/art.hpp"

namespace brightloom {
namespace {

// The windows lay these pictures out at fixed pixel sizes.
TEST(Art, ResourcesLoadAtTheSizesTheWindowsUse) {
  const struct {
    const char* path;
    int width;
    int height;
  } pictures[] = {
      {":/art/open_up.png", 100, 35},
      {":/art/open_down.png", 100, 35},
      {":/art/preview_up.png", 100, 35},
      {":/art/preview_down.png", 100, 35},
      {":/art/publish_up.png", 100, 35},
      {":/art/publish_down.png", 100, 35},
      {":/art/save_up.png", 100, 35},
      {":/art/save_down.png", 100, 35},
      {":/art/saveas_up.png", 100, 35},
      {":/art/saveas_down.png", 100, 35},
      {":/art/fullscreen.png", 100, 35},
      {":/art/frame_background.jpg", 1024, 1080},
      {":/art/panel_background.png", 612, 174},
      {":/art/icon.png", 128, 128},
      {":/art/browse.png", 92, 21},
      {":/art/default.png", 92, 21},
      {":/art/remove.png", 92, 21},
  };
  // Registers the built-in resources, so that the ":/" paths below resolve.
  init_art_resources();
  for (const auto& picture : pictures) {
    const QImage image(QString::fromLatin1(picture.path));
    // Stops at the first picture that fails to load, since a null image's size would only add
    // misleading failures. Each message names the path.
    ASSERT_FALSE(image.isNull()) << picture.path;
    EXPECT_EQ(image.width(), picture.width) << picture.path;
    EXPECT_EQ(image.height(), picture.height) << picture.path;
  }
}

}  // namespace
}  // namespace brightloom
