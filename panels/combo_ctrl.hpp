#pragma once

#include "panels/combo_value.hpp"
#include "panels/panel_widget.hpp"

class QComboBox;

namespace brightloom {

// The choice panel over its value: a drop-down list of the entry's options that the user
// cannot type into. Item k of the list is the value's slot k and carries that slot number; the
// selection is the value's.
class combo_ctrl : public EditablePanelWidget, public ComboPanel {
  Q_OBJECT

 public:
  explicit combo_ctrl(ComboValue& value, QWidget* parent = nullptr);

  // The slot is taken before the text is listed, so a full table lists nothing more and no
  // item ever points past the table.
  void add_item(const std::string& item, const std::string& Value) override;
  void selected_item(const std::string& item) override;

 private:
  // The list shows the value's selection.
  void show_selection();

  ComboValue& value_;

  QComboBox* Combo1;
};

}  // namespace brightloom
