/*
 * Builds the slider panel's widget, in which every change goes to the SliderValue first, and the
 * slider and the number show what the value kept after clamping. User moves reach the value
 * through valueChanged. Fed numbers and the default button reach the slider through show_value,
 * which blocks the slider's signals so that nothing is written back to the value.
 */
#include "panels/slider_ctrl.hpp"

#include <QSignalBlocker>
#include <QSlider>

namespace brightloom {

slider_ctrl::slider_ctrl(SliderValue& value, QWidget* parent)
    : EditablePanelWidget(value, parent, twips_rect(240, 1320, 8535, 975),
                          twips_rect(360, 1440, 8295, 735)),
      value_(value) {
  cSlider1 = new QSlider(Qt::Horizontal, this);
  cSlider1->setObjectName("cSlider1");
  cSlider1->setGeometry(twips_rect(240, 720, 6375, 495));
  cSlider1->setStyleSheet(
      "QSlider { background: #e4e4e4; }"
      "QSlider::groove:horizontal { height: 4px; margin: 0 4px; background: #9a9a9a; }"
      "QSlider::handle:horizontal { width: 16px; margin: -8px 0; background: #f4f4f4;"
      " border: 1px solid #707070; border-radius: 2px; }");
  // Before feeding, this is the value's starting range of 0..99 and its value of 1.
  cSlider1->setRange(value_.min(), value_.max());
  cSlider1->setValue(value_.value());

  // The number reads "0" until a user move or a fed value refreshes it, even though the value
  // starts at 1.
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

  // What the user sets goes into the value; the number follows.
  connect(cSlider1, &QSlider::valueChanged, this, [this](int v) {
    // v lies within the slider's range, which is the value's range, so the clamp inside
    // current_val leaves it as it is.
    value_.current_val(static_cast<std::int16_t>(v));
    refresh_value_label();
  });
}

void slider_ctrl::min_val(std::int16_t min) {
  // For example, with a value of 50, min_val(60) raises the value to 60, so the slider moves and
  // the number follows.
  value_.min_val(min);
  show_value();
}

void slider_ctrl::max_val(std::int16_t max) {
  value_.max_val(max);
  show_value();
}

void slider_ctrl::default_(std::int16_t value) {
  value_.default_(value);
}

void slider_ctrl::current_val(std::int16_t val) {
  value_.current_val(val);
  show_value();
  // The fed value may equal what the slider already held, which changes nothing there.
  refresh_value_label();
}

void slider_ctrl::show_value() {
  const int before = cSlider1->value();
  {
    // Without the blocker, setValue would emit valueChanged and write the slider's position back
    // into the value.
    const QSignalBlocker quiet(cSlider1);
    cSlider1->setRange(value_.min(), value_.max());
    cSlider1->setValue(value_.value());
  }
  // The number is redrawn only when the slider moved. A new range that leaves the value where it
  // was changes nothing beside the slider.
  if (cSlider1->value() != before) refresh_value_label();
}

void slider_ctrl::refresh_value_label() {
  lbl_sliderval->setText(QString::number(value_.value()));
}

void slider_ctrl::cmd_default_Click() {
  // to_default clamps the default into the current bounds.
  value_.to_default();
  show_value();
}

}  // namespace brightloom
