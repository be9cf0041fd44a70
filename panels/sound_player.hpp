#pragma once

#include <QObject>
#include <string>

class QAudioOutput;
class QMediaPlayer;

namespace brightloom {

// Plays one sound file on request. Setting the source loads it and stays stopped; a source
// that cannot be played is passed on as it is and only leaves the player silent.
class SoundPlayer : public QObject {
  Q_OBJECT

 public:
  explicit SoundPlayer(QObject* parent = nullptr);

  // An empty path unloads the sound.
  void set_source(const std::string& path);
  const std::string& source() const { return source_; }
  void play();
  void stop();

  // False when this machine has no media backend at all.
  bool available() const;
  bool playing() const;
  QMediaPlayer* media() const { return player_; }

 private:
  QMediaPlayer* player_;
  QAudioOutput* output_;
  std::string source_;
};

// Picks the GStreamer backend unless QT_MEDIA_BACKEND already names one: Qt 6.4's FFmpeg
// backend crashes on machines without an audio device. Must run before the first media object;
// SoundPlayer calls it.
void select_sound_backend();

}  // namespace brightloom
