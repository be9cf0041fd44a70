/*
 * Wraps one QMediaPlayer and its QAudioOutput, both parented to the SoundPlayer so they are
 * deleted with it; set_source stops and loads, play and stop pass straight to the player, and the
 * queries read its state.
 */
#include "panels/sound_player.hpp"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace brightloom {

void select_sound_backend() {
  // Only an unset or empty variable is filled in, so a backend named by the user stands.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {
  select_sound_backend();
  player_ = new QMediaPlayer(this);
  output_ = new QAudioOutput(this);
  output_->setVolume(0.5f);
  player_->setAudioOutput(output_);
  // One loop: each play() runs the file once.
  player_->setLoops(1);
}

void SoundPlayer::set_source(const std::string& path) {
  source_ = path;
  player_->stop();
  // An empty path becomes an empty QUrl, which unloads the sound.
  player_->setSource(path.empty() ? QUrl() : QUrl::fromLocalFile(QString::fromStdString(path)));
}

void SoundPlayer::play() {
  player_->play();
}

void SoundPlayer::stop() {
  player_->stop();
}

bool SoundPlayer::available() const {
  return player_->isAvailable();
}

bool SoundPlayer::playing() const {
  return player_->playbackState() == QMediaPlayer::PlayingState;
}

}  // namespace brightloom
