/*
 * Holds the slider's number and bounds. Every setter clamps, so the value always lies within
 * min..max, and save writes it as decimal text.
 */
#include "panels/slider_value.hpp"

#include <algorithm>
#include <string>

#include "panels/entry.hpp"

namespace brightloom {

void SliderValue::set_range(int min, int max) {
  min_ = min;
  // max never falls below min: set_range(10, 5) gives 10..10.
  max_ = std::max(min, max);
  value_ = std::clamp(value_, min_, max_);
}

void SliderValue::min_val(std::int16_t min) {
  // A minimum above the maximum raises the maximum too: with 0..99, min_val(120) gives 120..120
  // and the value 120.
  set_range(min, std::max(max_, static_cast<int>(min)));
}

void SliderValue::max_val(std::int16_t max) {
  // A maximum below the minimum lowers the minimum: with 10..99, max_val(5) gives 5..5.
  set_range(std::min(min_, static_cast<int>(max)), max);
}

void SliderValue::current_val(std::int16_t val) {
  // For example, with a range of 5..10, 200 is kept as 10.
  value_ = std::clamp(static_cast<int>(val), min_, max_);
}

void SliderValue::save(const XmlNodeList& Nodes, std::int16_t item_number) {
  set_value_text(first_value_node(entry_node(Nodes, item_number)), std::to_string(value_));
}

void SliderValue::feed(SliderPanel& p, const XmlNode& nod, Feeding& f) {
  p.label(entry_attribute(nod, "label"));
  p.description(entry_attribute(nod, "desc"));
  p.min_val(to_int16(entry_attribute(nod, "min")));
  p.max_val(to_int16(entry_attribute(nod, "max")));
  p.default_(to_int16(entry_attribute(nod, "default_value")));
  f.show();
  // The value is read after the bounds were fed, so it is clamped into them.
  p.current_val(to_int16(first_value_node(nod).nodeValue()));
  f.record();
}

}  // namespace brightloom
