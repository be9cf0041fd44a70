#pragma once

#include "player/player_window.hpp"

namespace brightloom::studio {

// The studio's preview window: plays the editor's work folder as the player would, in a
// normal window with its title bar; the movie itself may not go full screen. One window for the
// whole program, living on its own until the user closes it.
class frmPlayer : public PlayerWindow {
  Q_OBJECT

 public:
  explicit frmPlayer(QWidget* parent = nullptr);

  void Form_Load();

  // The program's preview window, made and loaded when there is none; closing it deletes it.
  static frmPlayer& Load();
  // The program's preview window while it is loaded, else nullptr.
  static frmPlayer* loaded();
};

}  // namespace brightloom::studio
