/*
 * Checks DragScroll, which moves an editor window up and down while the left button is held.
 * mouse_down records the press height. mouse_move sets the window's Top from editor_top_at_release
 * plus the pointer's travel since the press. mouse_up stores the window's Top as the start for the
 * next drag. A window at least 2000 high stays between 2000 - Height and 0, a lower one is set to
 * 2000 - Height, and the horizontal place is never touched.
 */
#include <gtest/gtest.h>

#include <string>

#include "studio/drag_scroll.hpp"

namespace brightloom {
namespace {

// An editor window reduced to its geometry, in twips.
struct Window : ScrollTarget {
  // left starts at 120 so each case can check that a drag leaves the horizontal place alone; top
  // and height are set per case.
  double left = 120, top = 0, height = 0;
  // Counts calls to Move.
  int moves = 0;
  double Left() const override { return left; }
  double Top() const override { return top; }
  double Height() const override { return height; }
  void Move(double l, double t) override {
    left = l;
    top = t;
    ++moves;
  }
  void set_Top(double t) override { top = t; }
};

// Button states are bit flags, so several held buttons combine with |, as in the left-with-right
// case.
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kMiddle = 4;

TEST(DragScroll, MoveFollowsThePointerWithinTheBounds) {
  struct Case {
    const char* name;
    double height, top;
    int anchor;
    int press_button;
    double press_y;
    int move_buttons;
    double move_y;
    double expected_top;
  };
  // Each row starts from editor_top_at_release plus (move_y - press_y): in the first, 0 + (2000 -
  // 3000) = -1000. A 5000-high window may range from 0 down to 2000 - 5000 = -3000. A window
  // already outside those bounds is put back inside even with no travel, and only a held left
  // button moves anything.
  const Case cases[] = {
      {"tall, drag up", 5000, 0, 0, kLeft, 3000, kLeft, 2000, -1000},
      {"tall, drag down stops at 0", 5000, 0, 0, kLeft, 1000, kLeft, 1500, 0},
      {"tall, bottom edge reaches 2000", 5000, 0, 0, kLeft, 3000, kLeft, 0, -3000},
      {"tall, dragged past the bottom bound", 5000, 0, 0, kLeft, 3000, kLeft, -200, -3000},
      {"tall, starts from the anchor", 5000, -1000, -1000, kLeft, 4000, kLeft, 4500, -500},
      {"tall, new Top is not rounded", 5000, 0, 0, kLeft, 3000, kLeft, 2999.5, -0.5},
      {"tall, below the top edge is put back to 0", 5000, 300, 0, kLeft, 0, kLeft, 0, 0},
      {"tall, bottom above the bound is put back", 5000, -3500, 0, kLeft, 0, kLeft, 0, -3000},
      {"exactly 2000 high stays at 0", 2000, 0, 0, kLeft, 1000, kLeft, 0, 0},
      {"low, any move sets 2000 - Height", 1500, 0, 0, kLeft, 1000, kLeft, 900, 500},
      {"low, dragging never moves it", 1500, 500, 0, kLeft, 1000, kLeft, 5000, 500},
      {"left held with others", 5000, 0, 0, kLeft, 3000, kLeft | kRight, 2000, -1000},
      {"right held alone: nothing", 5000, 0, 0, kLeft, 3000, kRight, 2000, 0},
      {"middle held alone: nothing", 1500, 0, 0, kLeft, 1000, kMiddle, 900, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.height = c.height;
    w.top = c.top;
    DragScroll drag;
    // The anchor is set directly instead of by a release, so a row can start from any earlier
    // drag's end.
    drag.editor_top_at_release = c.anchor;
    drag.mouse_down(c.press_button, c.press_y);
    drag.mouse_move(c.move_buttons, c.move_y, w);
    EXPECT_DOUBLE_EQ(w.top, c.expected_top);
    EXPECT_EQ(w.left, 120);
  }
}

TEST(DragScroll, PressAndReleaseRoundHalvesToEven) {
  struct Case {
    double value;
    int rounded;
  };
  // 2.5 goes to 2 and 3.5 to 4: halves go to the even neighbour, also below zero, while 7.4 simply
  // rounds down.
  const Case cases[] = {{2.5, 2}, {3.5, 4}, {-1000.5, -1000}, {-1001.5, -1002}, {7.4, 7}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    DragScroll drag;
    drag.mouse_down(kLeft, c.value);
    EXPECT_EQ(drag.press_y, c.rounded);
    Window w;
    w.top = c.value;
    drag.mouse_up(w);
    EXPECT_EQ(drag.editor_top_at_release, c.rounded);
  }
}

TEST(DragScroll, ReleaseOfAnyButtonSetsTheAnchorOnlyLeftPressSetsTheStart) {
  for (int button : {kLeft, kRight, kMiddle}) {
    SCOPED_TRACE(button);
    DragScroll drag;
    // The left press at 100 is the start; the second press at 700 replaces it only if it is also
    // left, so right and middle keep 100.
    drag.mouse_down(kLeft, 100);
    drag.mouse_down(button, 700);
    EXPECT_EQ(drag.press_y, button == kLeft ? 700 : 100);
    Window w;
    w.top = -1234;
    // Every button's release takes the anchor from the window's Top, here -1234.
    drag.mouse_up(w);
    EXPECT_EQ(drag.editor_top_at_release, -1234);
  }
}

TEST(DragScroll, WholeDragThenTheNextStartsFromTheRelease) {
  Window w;
  w.height = 8000;
  DragScroll drag;
  drag.mouse_down(kLeft, 5000);
  // Each move measures from the press at 5000, not from the previous move, so the last one, at
  // 4000, leaves Top at -1000.
  for (double y : {4800.0, 4500.0, 4000.0}) drag.mouse_move(kLeft, y, w);
  EXPECT_EQ(w.top, -1000);
  drag.mouse_up(w);
  // The release stored -1000, so moving 500 down from the new press gives -1000 + 500 = -500.
  drag.mouse_down(kLeft, 100);
  drag.mouse_move(kLeft, 600, w);
  EXPECT_EQ(w.top, -500);
}

}  // namespace
}  // namespace brightloom
