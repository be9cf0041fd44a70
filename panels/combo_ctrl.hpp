#pragma once

#include "panels/combo_value.hpp"
#include "panels/panel_widget.hpp"

class QComboBox;

namespace brightloom {

// The choice panel: a drop-down list of the entry's options that the user cannot type into.
// Each list item carries the slot number of its value; the value is found through that number,
// never through the item's place in the list.
class combo_ctrl : public EditablePanelWidget, public ComboPanel {
  Q_OBJECT

 public:
  explicit combo_ctrl(QWidget* parent = nullptr);

  // The slot is taken before the text is listed, so a full table lists nothing more and no
  // item ever points past the table.
  void add_item(const std::string& item, const std::string& Value) override;
  // Selects the option shown as item (exact text). Where several options show that text, the
  // one added last wins when it shows it, else the first: the feeding selects right after
  // adding the option whose value matched, and that option must stay the selected one. A text
  // that no option shows leaves the selection as it was.
  void selected_item(const std::string& item) override;
  // Throws PanelError when nothing is selected: an empty selection must not be written as the
  // first option's value.
  void save(const XmlNodeList& Nodes, std::int16_t item_number) override;

 private:
  ComboValue value_;
  int last_added_ = -1;

  QComboBox* Combo1;
};

}  // namespace brightloom
