#pragma once

#include "panels/panel_widget.hpp"

class QSlider;

namespace brightloom {

// The slider panel: a whole number between the entry's bounds, the number beside the slider
// and a button back to the default.
//
// The slider's range is what the entry allows. A stored value outside min..max is shown at the
// nearer bound and saved as that bound: what the panel shows is always what it writes, and the
// creative never gets a number its bounds exclude. Bounds are set minimum first; a maximum
// below the minimum pulls the minimum down to it.
class slider_ctrl : public EditablePanelWidget, public SliderPanel {
  Q_OBJECT

 public:
  explicit slider_ctrl(QWidget* parent = nullptr);

  void min_val(std::int16_t min) override;
  void max_val(std::int16_t max) override;
  void default_(std::int16_t value) override;
  void current_val(std::int16_t val) override;
  void save(const XmlNodeList& Nodes, std::int16_t item_number) override;

 private:
  void refresh_value_label();
  void cmd_default_Click();

  std::int16_t default_val = 0;

  QSlider* cSlider1;
  QLabel* lbl_sliderval;
};

}  // namespace brightloom
