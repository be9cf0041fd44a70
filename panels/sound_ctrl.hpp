#pragma once

#include "panels/panel_widget.hpp"
#include "panels/sound_value.hpp"

class QPushButton;

namespace brightloom {

class SoundPlayer;

// The sound panel over its value: an MP3 of the creative or none, a small player to listen to
// it, and buttons to pick another file, go back to the default or remove the sound.
class sound_ctrl : public EditablePanelWidget, public SoundPanel {
  Q_OBJECT

 public:
  static constexpr const char* kFilter = "Mpeg 3 (*.mp3) | *.mp3";

  explicit sound_ctrl(SoundValue& value, QWidget* parent = nullptr);

  void default_(const std::string& path) override;
  void mp3(const std::string& mp3_path) override;

 private:
  // The player, its face and its buttons for the sound at mp3_path, or for none.
  void show_sound(bool sound, const std::string& mp3_path);
  void cmd_browse_Click();
  void cmd_default_Click();
  void cmd_remove_Click();
  void cmd_play_Click();
  void cmd_stop_Click();

  // Its import keeps the file the player and the buttons show: the same file, stored anew.
  SoundValue& value_;
  // Whatever the Open dialog was last confirmed with; it only prefills the dialog.
  std::string dialog_file_name_;

  SoundPlayer* WindowsMediaPlayer1;
  QLabel* player_screen_;
  QLabel* Label1;
  QPushButton* cmd_play;
  QPushButton* cmd_stop;
};

}  // namespace brightloom
