#include "studio/drag_scroll.hpp"

#include <cmath>

namespace brightloom {

namespace {

// Whole twips, halves to even.
std::int32_t whole(double v) {
  return static_cast<std::int32_t>(std::nearbyint(v));
}

}  // namespace

void DragScroll::mouse_down(int button, double y) {
  if (button == kLeftButton) press_y = whole(y);
}

void DragScroll::mouse_move(int buttons, double y, ScrollTarget& editor) {
  if ((buttons & kLeftButton) == 0) return;
  // Three separate tests, each reading the window afresh: the last wins, so a window lower
  // than the bound always ends at Top 2000 - Height, a value above 0.
  if (editor.Top() <= 0 && editor.Height() + editor.Top() >= kBottomBound) {
    editor.Move(editor.Left(), editor_top_at_release + y - press_y);
  }
  if (editor.Top() > 0) editor.set_Top(0);
  if (editor.Height() + editor.Top() < kBottomBound) editor.set_Top(kBottomBound - editor.Height());
}

void DragScroll::mouse_up(const ScrollTarget& editor) {
  editor_top_at_release = whole(editor.Top());
}

}  // namespace brightloom
