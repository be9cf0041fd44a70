#include "panels/banner_ctrl.hpp"

#include <QImageReader>
#include <QPixmap>

#include "panels/panel_widget.hpp"

namespace brightloom {

banner_ctrl::banner_ctrl(QWidget* parent) : PanelBase(parent) {
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(twips_rect(0, 0, 9135, 2655));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void banner_ctrl::image(const std::string& img_path) {
  QImageReader reader(QString::fromStdString(img_path));
  reader.setAutoTransform(true);
  const QImage picture = reader.read();
  if (picture.isNull()) {
    throw PanelError("cannot load the picture " + img_path + ": " +
                     reader.errorString().toStdString());
  }
  // Unscaled: the image takes the picture's size and the panel cuts it.
  Image1->setPixmap(QPixmap::fromImage(picture));
  Image1->resize(picture.size());
}

}  // namespace brightloom
