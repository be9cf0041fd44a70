#pragma once

#include "panels/panel_widget.hpp"
#include "panels/slider_value.hpp"

class QSlider;

namespace brightloom {

// The slider panel over its value: the number between the entry's bounds on a slider, the
// number beside it and a button back to the default. The slider's range is the value's.
class slider_ctrl : public EditablePanelWidget, public SliderPanel {
  Q_OBJECT

 public:
  explicit slider_ctrl(SliderValue& value, QWidget* parent = nullptr);

  void min_val(std::int16_t min) override;
  void max_val(std::int16_t max) override;
  void default_(std::int16_t value) override;
  void current_val(std::int16_t val) override;

 private:
  // The slider takes the value's range and number; the number beside it follows when the
  // number changed.
  void show_value();
  void refresh_value_label();
  void cmd_default_Click();

  SliderValue& value_;

  QSlider* cSlider1;
  QLabel* lbl_sliderval;
};

}  // namespace brightloom
