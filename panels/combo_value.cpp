#include "panels/combo_value.hpp"

#include "panels/entry.hpp"

namespace brightloom {

int ComboValue::add(const std::string& Value) {
  if (option_count_ >= kSlots) {
    throw PanelError("a list holds at most " + std::to_string(kSlots) + " options");
  }
  item_values_[option_count_] = Value;
  return option_count_++;
}

const std::string& ComboValue::item_value(int k) const {
  if (k < 0 || k >= option_count_) throw PanelError("no option in slot " + std::to_string(k));
  return item_values_[k];
}

void ComboValue::save(const XmlNodeList& Nodes, std::int16_t item_number, int k) const {
  const std::string& value = item_value(k);
  XmlNode entry = entry_node(Nodes, item_number);
  const XmlNodeList children = entry.childNodes();
  if (children.length() == 0) throw PanelError("entry " + entry.nodeName() + " has no value");
  XmlNode last = children.item(children.length() - 1);
  if (last.nodeType() == kElementNode && last.attributes().getNamedItem("label")) {
    throw PanelError("entry " + entry.nodeName() + " ends with an option, not its value");
  }
  set_value_text(last, value);
}

}  // namespace brightloom
