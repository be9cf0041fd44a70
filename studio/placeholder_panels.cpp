// Stand-ins for the slider, sound and choice panels until their widgets exist: an empty
// panel element that takes its place in the column and ignores its values.
#include "panels/panel_widget.hpp"
#include "studio/frm_editor.hpp"

namespace brightloom {

namespace {

class PlaceholderPanel : public PanelBase,
                         public SliderPanel,
                         public SoundPanel,
                         public ComboPanel {
 public:
  using PanelBase::PanelBase;
  void label(const std::string&) override {}
  void description(const std::string&) override {}
  void save(const XmlNodeList&, std::int16_t) override {}
  void copy_to_resource(const XmlNodeList&, std::int16_t, const std::string&) override {}
  void default_(const std::string&) override {}
  void mp3(const std::string&) override {}
  void min_val(std::int16_t) override {}
  void max_val(std::int16_t) override {}
  void default_(std::int16_t) override {}
  void current_val(std::int16_t) override {}
  void add_item(const std::string&, const std::string&) override {}
  void selected_item(const std::string&) override {}
};

}  // namespace

SliderPanel* frm_editor::new_slider_ctrl() {
  return new PlaceholderPanel(this);
}
SoundPanel* frm_editor::new_sound_ctrl() {
  return new PlaceholderPanel(this);
}
ComboPanel* frm_editor::new_combo_ctrl() {
  return new PlaceholderPanel(this);
}

}  // namespace brightloom
