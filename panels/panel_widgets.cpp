/*
 * Builds the widget of a panel kind by walking the rows of the kind table and finding the row that
 * is the given kind. The value is cast to that row's value type, and the row's widget is built
 * over it.
 */
#include "panels/panel_widgets.hpp"

#include "panels/banner_ctrl.hpp"
#include "panels/combo_ctrl.hpp"
#include "panels/file_browser.hpp"
#include "panels/slider_ctrl.hpp"
#include "panels/sound_ctrl.hpp"

namespace brightloom {

PanelBase* make_panel_widget(const PanelKind& kind, PanelValue& value, QWidget* parent) {
  PanelBase* made = nullptr;
  std::apply(
      [&](const auto&... row) {
        const auto make = [&](const auto& r) {
          using Row = std::decay_t<decltype(r)>;
          // Rows match by address, not by their type text, so only a reference into kPanelKinds
          // itself finds a row.
          if (made == nullptr && &r == &kind) {
            // A value of another kind makes the reference dynamic_cast throw std::bad_cast.
            made = new typename Row::Widget(dynamic_cast<typename Row::Value&>(value), parent);
          }
        };
        (make(row), ...);
      },
      kPanelKinds);
  // Reached only for a PanelKind that is not one of the table's rows.
  if (made == nullptr) throw PanelError(std::string("no panel for ") + kind.type);
  return made;
}

}  // namespace brightloom
