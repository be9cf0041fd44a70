#pragma once

#include <Qt>

#include "player/player_window.hpp"

namespace brightloom::testing {

// As the window opens: title bar, no window state, the full-screen button's panel shown.
inline bool is_normal(const PlayerWindow& w) {
  return w.form_style->Titlebar() && w.windowState() == Qt::WindowNoState &&
         w.Picture1->isVisibleTo(&w);
}

// Full screen: no title bar, maximised over the screen, the button's panel hidden.
inline bool is_full_screen(const PlayerWindow& w) {
  return !w.form_style->Titlebar() && w.isMaximized() && !w.Picture1->isVisibleTo(&w);
}

}  // namespace brightloom::testing
