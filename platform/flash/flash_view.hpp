#pragma once

#include <QString>
#include <QWidget>

class QWebEngineView;

namespace brightloom {

class FlashPage;

// Plays a Flash movie with the embedded Ruffle runtime. The movie's folder is served to the
// page through a URL scheme of ours; nothing outside it is reachable.
//
// Fixed settings: Play true, Loop true, Quality "High", Menu true, Scale "ShowAll",
// AllowNetworking "all", WMode "Window".
class FlashView : public QWidget {
  Q_OBJECT
 public:
  explicit FlashView(QWidget* parent = nullptr);
  ~FlashView() override;

  // Applied to the next movie. "True" in any case allows full screen; default "false".
  void set_AllowFullScreen(const QString& value);
  QString AllowFullScreen() const { return allow_full_screen_; }

  // Lets the next movie load the files beside it; until then only the movie itself is served.
  void DisableLocalSecurity();

  // Plays the movie at full_path at once; its folder becomes the served root. An empty path
  // stops the current movie.
  void set_Movie(const QString& full_path);
  QString Movie() const { return movie_; }

 signals:
  // The runtime has parsed the movie's header.
  void movie_parsed(int width, int height, double frame_rate, int swf_version);
  // The movie could not be fetched or is no SWF; movie_parsed does not follow.
  void movie_failed(const QString& reason);

 private:
  void on_page_report(const QString& json);

  QString host_;
  QString allow_full_screen_ = QStringLiteral("false");
  bool local_security_disabled_ = false;
  QString movie_;
  int movie_token_ = 0;
  QWebEngineView* web_view_ = nullptr;
  FlashPage* page_ = nullptr;
};

// Sets up Qt WebEngine for the Flash view: registers our URL scheme, turns Chromium's sandbox
// off when running as root (it refuses to start there otherwise) and quiets its background
// networking. Call once before the QApplication is created.
void prepare_flash_runtime();
// The same; argc and argv are left as they are.
inline void prepare_flash_runtime(int& /*argc*/, char** /*argv*/) {
  prepare_flash_runtime();
}

}  // namespace brightloom
