/*
 * Keeps a choice entry's options in fixed slots, filled in the order they are added, tracks the
 * selected slot, and writes the chosen option's value back into config.xml. feed reads an entry's
 * label, description and option elements and hands them to a ComboPanel, which may be this value
 * or the widget over it. selected_item is called right after add_item for the option that matches,
 * so the selection lands on that option. save finds the entry through entry_node and rewrites only
 * its trailing text value.
 */
#include "panels/combo_value.hpp"

#include "panels/entry.hpp"

namespace brightloom {

int ComboValue::add(const std::string& Value) {
  if (option_count_ >= kSlots) {
    throw PanelError("a list holds at most " + std::to_string(kSlots) + " options");
  }
  item_values_[option_count_] = Value;
  // An option added through add alone shows an empty text; add_item fills the text in afterwards.
  item_texts_[option_count_].clear();
  // Returns the slot just filled, then counts it: the third option added returns 2.
  return option_count_++;
}

void ComboValue::add_item(const std::string& item, const std::string& Value) {
  item_texts_[add(Value)] = item;
}

void ComboValue::selected_item(const std::string& item) {
  const int last = option_count_ - 1;
  // Example: with texts A, B, A in slots 0 to 2, A selects slot 2; once C is added as slot 3, A
  // selects slot 0.
  if (last >= 0 && item_texts_[last] == item) {
    selected_ = last;
    return;
  }
  for (int k = 0; k < option_count_; ++k) {
    if (item_texts_[k] == item) {
      selected_ = k;
      return;
    }
  }
}

void ComboValue::select(int k) {
  // A slot outside 0 to option_count - 1 clears the selection rather than keeping a stale one.
  selected_ = k >= 0 && k < option_count_ ? k : -1;
}

const std::string& ComboValue::item_value(int k) const {
  if (k < 0 || k >= option_count_) throw PanelError("no option in slot " + std::to_string(k));
  return item_values_[k];
}

const std::string& ComboValue::item_text(int k) const {
  if (k < 0 || k >= option_count_) throw PanelError("no option in slot " + std::to_string(k));
  return item_texts_[k];
}

void ComboValue::save(const XmlNodeList& Nodes, std::int16_t item_number) {
  if (selected_ < 0) throw PanelError("no option selected");
  save(Nodes, item_number, selected_);
}

void ComboValue::save(const XmlNodeList& Nodes, std::int16_t item_number, int k) const {
  // The slot is looked up first, so a missing slot throws before the document is touched.
  const std::string& value = item_value(k);
  XmlNode entry = entry_node(Nodes, item_number);
  const XmlNodeList children = entry.childNodes();
  if (children.length() == 0) throw PanelError("entry " + entry.nodeName() + " has no value");
  XmlNode last = children.item(children.length() - 1);
  // An element carrying a label attribute is an option, so the entry has no trailing value to
  // overwrite.
  if (last.nodeType() == kElementNode && last.attributes().getNamedItem("label")) {
    throw PanelError("entry " + entry.nodeName() + " ends with an option, not its value");
  }
  set_value_text(last, value);
}

void ComboValue::feed(ComboPanel& p, const XmlNode& nod, Feeding& f) {
  p.label(entry_attribute(nod, "label"));
  p.description(entry_attribute(nod, "desc"));
  f.show();
  const XmlNodeList children = nod.childNodes();
  const std::size_t count = children.length();
  // The current value is the entry's last child, when that is text.
  const XmlNode last = children.item(count == 0 ? 0 : count - 1);
  const bool has_current = count > 0 && is_text(last);
  const std::string current = has_current ? last.nodeValue() : std::string();
  for (std::size_t j = 0; j < count; ++j) {
    const XmlNode c = children.item(j);
    // The options end at the first child that is no option, normally the trailing value.
    if (c.nodeType() != kElementNode) return;
    const XmlNode label = c.attributes().getNamedItem("label");
    const XmlNode first = c.childNodes().item(0);
    // An element without a label, or whose first child is not text, also ends the options.
    if (!label || !is_text(first)) return;
    p.add_item(label.nodeValue(), first.nodeValue());
    // Each option whose value equals the current text is selected and recorded.
    if (has_current && first.nodeValue() == current) {
      p.selected_item(label.nodeValue());
      f.record();
    }
  }
}

}  // namespace brightloom
