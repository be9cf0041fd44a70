/*
 * Reads pictures from regular files at the size they are shown, either fitted into a box or cut to
 * a top-left corner, and shows them in a preview label. Both readers go through PictureFile, which
 * opens the file, hands the descriptor to QFile and reads it with an auto-transforming
 * QImageReader. Each reader returns a null image when the file did not open or the box is empty.
 * PicturePreview loads a picture at its own size, and fit scales that stored image again for
 * display.
 */
#include "panels/picture_preview.hpp"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include "platform/file_io.hpp"

namespace brightloom {

namespace {

// Reads from a regular file only, through a descriptor checked after a non-blocking open.
class PictureFile {
 public:
  explicit PictureFile(const std::string& path) {
    Fd fd = open_regular_file(path);
    if (fd.valid() && file_.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      // Once QFile has the descriptor, release hands it over, and QFile closes it through
      // AutoCloseHandle. When the open fails, the file stays closed and is_open reports false.
      fd.release();
      reader_.setDevice(&file_);
      // Auto-transform applies the file's stored orientation, so the image that is read can be
      // turned relative to reader.size().
      reader_.setAutoTransform(true);
    }
  }
  bool is_open() const { return file_.isOpen(); }
  QImageReader& reader() { return reader_; }

 private:
  QFile file_;
  QImageReader reader_;
};

QImage to_32_bit(QImage image) {
  // A null image, or one that is already 32 bits, is returned as it is.
  if (image.isNull() || image.depth() == 32) return image;
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                       : QImage::Format_RGB32);
}

bool turned(QImageReader& reader) {
  // Rotate270 also sets the Rotate90 bit, so both quarter turns count as turned and swap width and
  // height.
  return reader.transformation() & QImageIOHandler::TransformationRotate90;
}

}  // namespace

QImage read_picture_fitted(const std::string& path, QSize box) {
  PictureFile file(path);
  if (!file.is_open() || box.isEmpty()) return {};
  QImageReader& reader = file.reader();
  QSize size = reader.size();
  // reader.size() is the stored size. A turned 4000x3000 file shows as 3000x4000, so the size is
  // transposed to the orientation that is shown.
  if (size.isValid() && turned(reader)) size.transpose();
  const bool larger =
      size.isValid() && (size.width() > box.width() || size.height() > box.height());
  // For example, 4000x3000 in a 400x400 box gives 400x300. A 10000x1 strip would scale to 100x0,
  // and expandedTo keeps it at 100x1.
  const QSize target =
      larger ? size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)) : size;
  // The JPEG decoder scales as it decodes and never holds the whole picture. The others read it
  // whole (PNG's "scaled size" only scales afterwards, in the picture's own format), so it is
  // scaled here once it has 32 bits.
  if (larger && reader.format() == "jpeg") {
    // The decoder scales before it turns the picture, so a turned picture's target is given in
    // stored orientation.
    reader.setScaledSize(turned(reader) ? target.transposed() : target);
  }
  QImage image = to_32_bit(reader.read());
  // Pictures that were not scaled while decoding are scaled here. When the size is unknown, target
  // is invalid and the image is returned unscaled.
  if (!image.isNull() && target.isValid() && image.size() != target) {
    image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

QImage read_picture_corner(const std::string& path, QSize area) {
  PictureFile file(path);
  if (!file.is_open() || area.isEmpty()) return {};
  QImageReader& reader = file.reader();
  const QSize size = reader.size();
  // The corner is the picture's size bounded by area, or area itself when the size is unknown.
  const QRect corner(QPoint(0, 0), size.isValid() ? size.boundedTo(area) : area);
  // The clip is given in stored coordinates, so it is set only when no turn or mirror would move
  // the corner, and only when the format supports it.
  if (size.isValid() && reader.transformation() == QImageIOHandler::TransformationNone &&
      reader.supportsOption(QImageIOHandler::ClipRect)) {
    reader.setClipRect(corner);
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  // When no clip was applied, the read image is cut to area here.
  if (image.width() > area.width() || image.height() > area.height()) {
    image = image.copy(QRect(QPoint(0, 0), image.size().boundedTo(area)));
  }
  return image;
}

PicturePreview::PicturePreview(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
}

void PicturePreview::load(const QString& path) {
  // The box is the preview's current size. An empty size, such as 0x0 before layout, gives a null
  // image, so loaded() is false.
  image_ = read_picture_fitted(path.toStdString(), size());
}

void PicturePreview::fit(int width, int height, int /*option*/) {
  // With no picture, or a non-positive size, the pixmap shown before stays.
  if (image_.isNull() || width <= 0 || height <= 0) return;
  // Scales the copy already fitted at load, so fitting beyond the preview's size enlarges a
  // reduced picture.
  setPixmap(QPixmap::fromImage(
      image_.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace brightloom
