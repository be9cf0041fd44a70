/*
 * Builds the sound panel's widget. Browse picks a file through the Open dialog, default takes the
 * value's default choice and remove sets "NULL"; each then shows the result through show_sound.
 * mp3 sets the value first and then shows whether it holds a sound. show_sound points the player,
 * its screen and the play and stop buttons at the file, or at nothing.
 */
#include "panels/sound_ctrl.hpp"

#include <QFrame>
#include <QPushButton>

#include "panels/entry.hpp"
#include "panels/sound_player.hpp"
#include "platform/asking.hpp"
#include "platform/file_io.hpp"
#include "support/paths.hpp"

namespace brightloom {

namespace {

QPushButton* transport_button(const QString& symbol, const QString& name, const QRect& rect,
                              QWidget* parent) {
  auto* button = new QPushButton(symbol, parent);
  button->setObjectName(name);
  button->setGeometry(rect);
  // The play and stop buttons stay disabled until show_sound is given a sound.
  button->setEnabled(false);
  return button;
}

}  // namespace

sound_ctrl::sound_ctrl(SoundValue& value, QWidget* parent)
    : EditablePanelWidget(value, parent, twips_rect(240, 1200, 6255, 975),
                          twips_rect(360, 1320, 6015, 735)),
      value_(value) {
  auto* cmd_browse = picture_button("browse", 240, 840);
  auto* cmd_default = picture_button("default", 1680, 840);
  auto* cmd_remove = picture_button("remove", 3120, 840);
  cmd_browse->setObjectName("cmd_browse");
  cmd_default->setObjectName("cmd_default");
  cmd_remove->setObjectName("cmd_remove");
  connect(cmd_browse, &PictureButton::clicked, this, &sound_ctrl::cmd_browse_Click);
  connect(cmd_default, &PictureButton::clicked, this, &sound_ctrl::cmd_default_Click);
  connect(cmd_remove, &PictureButton::clicked, this, &sound_ctrl::cmd_remove_Click);

  WindowsMediaPlayer1 = new SoundPlayer(this);
  WindowsMediaPlayer1->setObjectName("WindowsMediaPlayer1");
  // The player's face: the name of the loaded file.
  player_screen_ = new QLabel(this);
  player_screen_->setObjectName("player_screen");
  player_screen_->setGeometry(twips_rect(4920, 600, 2295, 495));
  player_screen_->setFrameShape(QFrame::Panel);
  player_screen_->setFrameShadow(QFrame::Sunken);
  player_screen_->setAlignment(Qt::AlignCenter);
  player_screen_->setTextFormat(Qt::PlainText);
  player_screen_->setStyleSheet("color: #e8e8e8; background: #202428;");

  Label1 = new QLabel("Preview", this);
  Label1->setTextFormat(Qt::PlainText);
  Label1->setObjectName("Label1");
  Label1->setGeometry(twips_rect(7080, 1200, 1215, 735));
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setStyleSheet("color: #e8e8e8; background: transparent;");

  // The play and stop symbols stand in for the Windows symbol font's glyphs.
  cmd_play = transport_button(QString::fromUtf8("\u25B6"), "cmd_play",
                              twips_rect(7080, 1440, 495, 375), this);
  cmd_stop = transport_button(QString::fromUtf8("\u25A0"), "cmd_stop",
                              twips_rect(7680, 1440, 495, 375), this);
  connect(cmd_play, &QPushButton::clicked, this, &sound_ctrl::cmd_play_Click);
  connect(cmd_stop, &QPushButton::clicked, this, &sound_ctrl::cmd_stop_Click);
}

void sound_ctrl::default_(const std::string& path) {
  value_.default_(path);
}

void sound_ctrl::mp3(const std::string& mp3_path) {
  value_.mp3(mp3_path);
  // Whether there is a sound comes from the value after it took the path, while the file shown is
  // the path as it was given.
  show_sound(value_.has_sound(), mp3_path);
}

void sound_ctrl::show_sound(bool sound, const std::string& mp3_path) {
  // The player opens only a regular file: a FIFO or device would block it.
  const std::string source = sound && is_regular_file(mp3_path) ? mp3_path : std::string();
  WindowsMediaPlayer1->set_source(source);
  player_screen_->setText(QString::fromStdString(file_name_of_path(source)));
  // The play and stop buttons follow sound, not source, so they can be enabled with an empty
  // player.
  cmd_play->setEnabled(sound);
  cmd_stop->setEnabled(sound);
}

void sound_ctrl::cmd_browse_Click() {
  // The dialog is prefilled with the name it was last confirmed with. A cancel gives no file and
  // changes nothing.
  const auto file = asker().open_file(FileDialog{"Open", kFilter, dialog_file_name_});
  if (!file) return;
  dialog_file_name_ = *file;
  // pick's result decides whether the chosen file is shown as a sound.
  show_sound(value_.pick(*file), *file);
}

void sound_ctrl::cmd_default_Click() {
  // Goes through mp3, so the value changes and the player shows the result.
  mp3(value_.default_choice());
}

void sound_ctrl::cmd_remove_Click() {
  // Removing sets the value to "NULL" through the same path as a fed value.
  mp3(kNullValue);
}

void sound_ctrl::cmd_play_Click() {
  WindowsMediaPlayer1->play();
}

void sound_ctrl::cmd_stop_Click() {
  WindowsMediaPlayer1->stop();
}

}  // namespace brightloom
