#pragma once

#include <QImage>
#include <QLabel>
#include <QString>

namespace brightloom {

// The picture preview: loads a picture file, tells whether one is loaded, and shows it fitted
// into a box. A file it cannot read is reported through loaded(), never as an error, and
// leaves what is shown as it was.
class PicturePreview : public QLabel {
  Q_OBJECT

 public:
  explicit PicturePreview(QWidget* parent);

  void load(const QString& path);
  bool loaded() const { return !image_.isNull(); }
  // Shows the loaded picture scaled to fit width x height pixels, aspect ratio kept, centred
  // in the preview. option is kept for callers that pass the component's flags; 0 is plain fit.
  void fit(int width, int height, int option);

 private:
  QImage image_;
};

}  // namespace brightloom
