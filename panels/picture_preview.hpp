#pragma once

#include <QImage>
#include <QLabel>
#include <QSize>
#include <QString>

#include <string>

namespace brightloom {

// Pictures are read only as large as they are shown, so that a huge photo costs neither
// memory nor Qt's allocation limit; and read only from regular files, so that a FIFO or device
// never blocks. A null image when path is none or cannot be read.
//
// The picture fitted into box (aspect ratio kept), in a 32-bit format: a 1-bit or paletted
// picture scaled smoothly would otherwise stay in its format and dither.
QImage read_picture_fitted(const std::string& path, QSize box);
// The top-left corner of the picture, at most area, unscaled.
QImage read_picture_corner(const std::string& path, QSize area);

// The picture preview: loads a picture file, tells whether one is loaded, and shows it fitted
// into a box. A file it cannot read is reported through loaded(), never as an error.
class PicturePreview : public QLabel {
  Q_OBJECT

 public:
  explicit PicturePreview(QWidget* parent);

  // Reads the picture no larger than the preview's own box.
  void load(const QString& path);
  bool loaded() const { return !image_.isNull(); }
  // Shows the loaded picture scaled to fit width x height pixels, aspect ratio kept, centred
  // in the preview. option is kept for callers that pass the component's flags; 0 is plain fit.
  void fit(int width, int height, int option);

 private:
  QImage image_;
};

}  // namespace brightloom
