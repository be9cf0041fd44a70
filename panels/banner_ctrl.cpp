#include "panels/banner_ctrl.hpp"

#include <QPixmap>

#include "panels/panel_widget.hpp"
#include "panels/picture_preview.hpp"

namespace brightloom {

banner_ctrl::banner_ctrl(TitleValue& value, QWidget* parent) : PanelBase(parent), value_(value) {
  Image1 = new QLabel(this);
  Image1->setTextFormat(Qt::PlainText);
  Image1->setObjectName("Image1");
  Image1->setGeometry(twips_rect(0, 0, 9135, 2655));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void banner_ctrl::image(const std::string& img_path) {
  // Unscaled: the image takes the picture's size and the panel cuts it, so only the part the
  // panel shows is read.
  const QImage picture = read_picture_corner(img_path, size());
  if (picture.isNull()) throw PanelError("cannot load the picture " + img_path);
  Image1->setPixmap(QPixmap::fromImage(picture));
  Image1->resize(picture.size());
  value_.image(img_path);
}

}  // namespace brightloom
