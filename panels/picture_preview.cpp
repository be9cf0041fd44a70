#include "panels/picture_preview.hpp"

#include <QImageReader>
#include <QPixmap>

namespace brightloom {

PicturePreview::PicturePreview(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
}

void PicturePreview::load(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  image_ = reader.read();
}

void PicturePreview::fit(int width, int height, int /*option*/) {
  if (image_.isNull() || width <= 0 || height <= 0) return;
  setPixmap(QPixmap::fromImage(
      image_.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace brightloom
