#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <tuple>

#include "panels/combo_value.hpp"
#include "panels/panel.hpp"
#include "panels/picture_value.hpp"
#include "panels/slider_value.hpp"
#include "panels/sound_value.hpp"
#include "panels/title_value.hpp"

namespace brightloom {

// The widget of each kind; only the programs' windows build them.
class banner_ctrl;
class file_browser;
class slider_ctrl;
class sound_ctrl;
class combo_ctrl;

// One kind of config entry and its panel.
struct PanelKind {
  // The entry's `type`, compared exactly.
  const char* type;
  // A panel of this kind at position 1 stands at the very top; any other one panel height
  // lower, below an empty band.
  bool first_kind;
  // Its value takes part in the import pass before the write-back.
  bool imports;
  // 0: never written back. Otherwise its place in the write-back's order of tests, should two
  // kinds ever stand at one position.
  int write_back_rank;
  // A new value of this kind, before any feeding.
  std::unique_ptr<PanelValue> (*make_value)();
  // Feeds the entry into a panel of this kind: its value, or the widget over that value.
  void (*feed)(PanelMembers& panel, const XmlNode& nod, Feeding& f);
};

template <typename V>
std::unique_ptr<PanelValue> make_panel_value() {
  return std::make_unique<V>();
}

template <typename V>
void feed_panel(PanelMembers& panel, const XmlNode& nod, Feeding& f) {
  V::feed(dynamic_cast<typename V::Members&>(panel), nod, f);
}

// A row of the table: the kind, with the types of its value and of the widget built over it.
template <typename V, typename W>
struct PanelKindOf : PanelKind {
  using Value = V;
  using Widget = W;
  constexpr PanelKindOf(const char* type, bool first_kind, bool imports, int write_back_rank)
      : PanelKind{type,          first_kind, imports, write_back_rank, &make_panel_value<V>,
                  &feed_panel<V>} {}
};

// The five kinds. A sixth is one more row, its value and its widget.
inline constexpr std::tuple kPanelKinds{
    PanelKindOf<TitleValue, banner_ctrl>{"title_image", true, false, 0},
    PanelKindOf<PictureValue, file_browser>{"image", true, true, 2},
    PanelKindOf<SliderValue, slider_ctrl>{"slider", false, false, 1},
    PanelKindOf<SoundValue, sound_ctrl>{"sound", false, true, 3},
    PanelKindOf<ComboValue, combo_ctrl>{"combo", false, false, 4},
};

// The row whose `type` is type exactly; null for any other text.
inline const PanelKind* find_panel_kind(std::string_view type) {
  const PanelKind* found = nullptr;
  std::apply(
      [&](const auto&... kind) {
        ((found = found == nullptr && type == kind.type ? &kind : found), ...);
      },
      kPanelKinds);
  return found;
}

}  // namespace brightloom
