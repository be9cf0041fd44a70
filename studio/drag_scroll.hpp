#pragma once

#include <cstdint>

#include "support/twips.hpp"

namespace brightloom {

// Mouse buttons as the handlers get them: 1 left, 2 right, 4 middle (Qt uses the same bits).
inline constexpr int kLeftButton = 1;

// What the drag reads and moves: the editor window, all values in twips.
class ScrollTarget {
 public:
  virtual ~ScrollTarget() = default;
  virtual double Left() const = 0;
  virtual double Top() const = 0;
  virtual double Height() const = 0;
  virtual void Move(double left, double top) = 0;
  virtual void set_Top(double top) = 0;
};

// Dragging on the frame's background scrolls the editor window, its Top held between
// 2000 - Height and 0.
class DragScroll {
 public:
  static constexpr double kBottomBound = 2000.0;

  // y is the pointer's Y in the client area, twips.
  void mouse_down(int button, double y);
  void mouse_move(int buttons, double y, ScrollTarget& editor);
  void mouse_up(const ScrollTarget& editor);

  std::int32_t press_y = 0;
  // Anchor of the next drag: the editor's Top at the last release.
  std::int32_t editor_top_at_release = 0;
};

}  // namespace brightloom
