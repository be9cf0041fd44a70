#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/xml.hpp"

namespace brightloom {

// The choice panel's option values: 101 slots, filled in the order the options are added.
// The list items carry their slot number; the texts stay in the list.
class ComboValue {
 public:
  static constexpr int kSlots = 101;

  // Stores the option's value in the next slot and returns the slot number. Throws PanelError,
  // storing nothing, when all slots are taken.
  int add(const std::string& Value);

  std::int16_t option_count() const { return option_count_; }
  // Throws PanelError for a slot that holds no option.
  const std::string& item_value(int k) const;

  // Writes the value of slot k into the entry's last child, the only node of the entry it
  // changes. Throws PanelError when the entry, its last child or slot k is missing, or when the
  // last child is an option element, which a write would destroy.
  void save(const XmlNodeList& Nodes, std::int16_t item_number, int k) const;

 private:
  std::int16_t option_count_ = 0;
  std::array<std::string, kSlots> item_values_;
};

}  // namespace brightloom
