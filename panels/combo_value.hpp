#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "panels/panel.hpp"
#include "platform/xml.hpp"

namespace brightloom {

// What a "combo" entry feeds, into the value and into the widget over it.
class ComboPanel : public virtual EditablePanel {
 public:
  // Throws PanelError when the option table is full.
  virtual void add_item(const std::string& item, const std::string& Value) = 0;
  virtual void selected_item(const std::string& item) = 0;
};

// The choice panel's value: the options in 101 slots, filled in the order they are added, and
// the slot selected. An option's slot is its place in the list; its value is found through
// that slot.
class ComboValue : public EditableValue, public ComboPanel {
 public:
  using Members = ComboPanel;
  static constexpr int kSlots = 101;

  // Stores the option's value in the next slot and returns the slot number. Throws PanelError,
  // storing nothing, when all slots are taken.
  int add(const std::string& Value);
  // The same with the text the list shows for it.
  void add_item(const std::string& item, const std::string& Value) override;
  // Selects the option shown as item (exact text). Where several options show that text, the
  // one added last wins when it shows it, else the first: the feeding selects right after
  // adding the option whose value matched, and that option must stay the selected one. A text
  // that no option shows leaves the selection as it was.
  void selected_item(const std::string& item) override;
  // What the user picks: a slot, or -1 for none.
  void select(int k);

  std::int16_t option_count() const { return option_count_; }
  // Throws PanelError for a slot that holds no option.
  const std::string& item_value(int k) const;
  const std::string& item_text(int k) const;
  // The selected slot; -1 while none is.
  int selected() const { return selected_; }

  // Writes the selected option's value. Throws PanelError when nothing is selected: an empty
  // selection must not be written as the first option's value.
  void save(const XmlNodeList& Nodes, std::int16_t item_number) override;
  // Writes the value of slot k into the entry's last child, the only node of the entry it
  // changes. Throws PanelError when the entry, its last child or slot k is missing, or when the
  // last child is an option element, which a write would destroy.
  void save(const XmlNodeList& Nodes, std::int16_t item_number, int k) const;

  // Feeds a "combo" entry: label, description, shown, then the options in document order up
  // to the first child that is no option; an option whose value is the entry's current value
  // is selected and the entry recorded.
  static void feed(ComboPanel& p, const XmlNode& nod, Feeding& f);

 private:
  std::int16_t option_count_ = 0;
  int selected_ = -1;
  std::array<std::string, kSlots> item_values_;
  std::array<std::string, kSlots> item_texts_;
};

}  // namespace brightloom
