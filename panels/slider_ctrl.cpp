#include "panels/slider_ctrl.hpp"

#include <QSlider>

#include "panels/entry.hpp"

namespace brightloom {

slider_ctrl::slider_ctrl(QWidget* parent)
    : EditablePanelWidget(parent, twips_rect(240, 1320, 8535, 975),
                          twips_rect(360, 1440, 8295, 735)) {
  cSlider1 = new QSlider(Qt::Horizontal, this);
  cSlider1->setObjectName("cSlider1");
  cSlider1->setGeometry(twips_rect(240, 720, 6375, 495));
  cSlider1->setStyleSheet(
      "QSlider { background: #e4e4e4; }"
      "QSlider::groove:horizontal { height: 4px; margin: 0 4px; background: #9a9a9a; }"
      "QSlider::handle:horizontal { width: 16px; margin: -8px 0; background: #f4f4f4;"
      " border: 1px solid #707070; border-radius: 2px; }");
  cSlider1->setValue(1);

  lbl_sliderval = new QLabel("0", this);
  lbl_sliderval->setObjectName("lbl_sliderval");
  lbl_sliderval->setTextFormat(Qt::PlainText);
  lbl_sliderval->setGeometry(twips_rect(6720, 720, 855, 495));
  QFont number("Arial Narrow");
  number.setPointSizeF(12);
  lbl_sliderval->setFont(number);
  lbl_sliderval->setStyleSheet("color: #e8e8e8; background: transparent;");

  auto* cmd_default = picture_button("default", 7440, 720);
  cmd_default->setObjectName("cmd_default");
  connect(cmd_default, &PictureButton::clicked, this, &slider_ctrl::cmd_default_Click);

  // Every change of the value, by the user or by the panel, refreshes the number.
  connect(cSlider1, &QSlider::valueChanged, this, &slider_ctrl::refresh_value_label);
}

void slider_ctrl::min_val(std::int16_t min) {
  cSlider1->setMinimum(min);
}

void slider_ctrl::max_val(std::int16_t max) {
  cSlider1->setMaximum(max);
}

void slider_ctrl::default_(std::int16_t value) {
  default_val = value;
}

void slider_ctrl::current_val(std::int16_t val) {
  cSlider1->setValue(val);
  // The fed value may equal what the slider already held, which raises no change.
  refresh_value_label();
}

void slider_ctrl::save(const XmlNodeList& Nodes, std::int16_t item_number) {
  set_value_text(first_value_node(entry_node(Nodes, item_number)),
                 std::to_string(cSlider1->value()));
}

void slider_ctrl::refresh_value_label() {
  lbl_sliderval->setText(QString::number(cSlider1->value()));
}

void slider_ctrl::cmd_default_Click() {
  cSlider1->setValue(default_val);
}

}  // namespace brightloom
