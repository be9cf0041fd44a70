#pragma once

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>

namespace brightloom::testing {

// A picture of one colour, or of four coloured quarters when quarters is set.
inline void write_picture(const std::filesystem::path& path, int width, int height, QColor colour,
                          bool quarters = false) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  if (quarters) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int q = (x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2);
        image.setPixelColor(x, y, QColor::fromHsv(q * 90, 255, 255));
      }
    }
  }
  std::filesystem::create_directories(path.parent_path());
  image.save(QString::fromStdString(path.string()));
}

}  // namespace brightloom::testing
