#pragma once

#include <cstdint>

#include "panels/panel.hpp"
#include "platform/xml.hpp"

namespace brightloom {

// What a "slider" entry feeds, into the value and into the widget over it.
class SliderPanel : public virtual EditablePanel {
 public:
  virtual void min_val(std::int16_t min) = 0;
  virtual void max_val(std::int16_t max) = 0;
  virtual void default_(std::int16_t value) = 0;
  virtual void current_val(std::int16_t val) = 0;
};

// The slider panel's value without its widgets: a whole number within the entry's bounds.
//
// A stored value outside min..max stands at the nearer bound and is saved as that bound: what
// the panel shows is always what it writes, and the creative never gets a number its bounds
// exclude. Bounds are set minimum first; a maximum below the minimum pulls the minimum down to
// it. Until fed, the range is 0..99 and the value 1, as a new slider has them.
class SliderValue : public EditableValue, public SliderPanel {
 public:
  using Members = SliderPanel;

  void min_val(std::int16_t min) override;
  void max_val(std::int16_t max) override;
  void default_(std::int16_t value) override { default_val_ = value; }
  // Also what the user sets; kept within the bounds.
  void current_val(std::int16_t val) override;
  // Back to the default, within the bounds.
  void to_default() { current_val(default_val_); }

  int min() const { return min_; }
  int max() const { return max_; }
  int value() const { return value_; }

  // Writes the number into the entry's value node.
  void save(const XmlNodeList& Nodes, std::int16_t item_number) override;

  // Feeds a "slider" entry: label, description, min, max, default, shown, value, recorded.
  static void feed(SliderPanel& p, const XmlNode& nod, Feeding& f);

 private:
  void set_range(int min, int max);

  int min_ = 0;
  int max_ = 99;
  int value_ = 1;
  std::int16_t default_val_ = 0;
};

}  // namespace brightloom
