#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

class QWebEngineProfile;
class QWebEngineView;

namespace brightloom {

class FlashPage;
class FlashSchemeHandler;

// What the page reports of a movie (see view.js).
struct FlashReport {
  enum class Kind { none, parsed, failed };
  Kind kind = Kind::none;
  int token = 0;
  // parsed: the stage as the runtime gives it, in pixels (twips / 20, so fractions occur)
  double width = 0;
  double height = 0;
  double frame_rate = 0;
  int swf_version = 0;
  QString renderer;  // as the runtime names it
  // failed
  QString reason;
};

// Reads one report of the page, the JSON object after the "brightloom:" console prefix.
FlashReport read_flash_report(const QString& json);

// Plays a Flash movie with the embedded Ruffle runtime. The movie's folder is served to the
// page through a URL scheme of ours, and the files named with set_extra_files by their full
// paths; nothing else is reachable.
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

  // Files outside the movie's folder that the next movie may load, by full path, as
  // "blflash://localhost/file/<full path, percent-encoded>"; none by default. Missing files are
  // left out.
  void set_extra_files(const std::vector<std::string>& full_paths);

  // Loads the page and the runtime ahead of the first movie, while the caller prepares it;
  // the next set_Movie hands its movie to that page instead of loading a new one.
  void warm_up();

  // Plays the movie at full_path at once; its folder becomes the served root. An empty path
  // stops the current movie.
  void set_Movie(const QString& full_path);
  QString Movie() const { return movie_; }

  // The renderer the runtime draws the current movie with, as it names it ("wgpu-webgl",
  // "webgl", "canvas", ...); empty until the movie is parsed.
  QString renderer() const { return renderer_; }

 signals:
  // The runtime has parsed the movie's header; the stage is in pixels, fractions kept.
  void movie_parsed(double width, double height, double frame_rate, int swf_version);
  // The movie could not be fetched or is no SWF (then movie_parsed does not follow), or the
  // runtime failed while playing it (then the runtime's error panel stays in the view).
  void movie_failed(const QString& reason);

 private:
  void on_page_report(const QString& json);
  void on_load_finished(bool ok);
  void load_page(const QString& query);
  // Hands the movie's options to a warmed-up page that has loaded, else loads the page with them.
  void start_movie(const QString& options);

  // A page of warm_up: still loading (a movie given meanwhile waits in pending_options_), or
  // loaded and waiting for its movie.
  enum class Warm { no, loading, ready };
  Warm warm_ = Warm::no;
  QString pending_options_;

  QString allow_full_screen_ = QStringLiteral("false");
  bool local_security_disabled_ = false;
  QStringList extra_files_;
  QString movie_;
  int movie_token_ = 0;
  QString renderer_;
  QWebEngineProfile* profile_ = nullptr;
  FlashSchemeHandler* handler_ = nullptr;
  QWebEngineView* web_view_ = nullptr;
  FlashPage* page_ = nullptr;
};

// Sets up Qt WebEngine for the Flash view: registers our URL scheme, turns Chromium's sandbox
// off when running as root (it refuses to start there otherwise) and quiets its background
// networking. With webgl, Chromium's GPU blocklist is ignored and the runtime draws with WebGL
// where a context can be made, else on a 2D canvas; without, it always draws on a 2D canvas.
// Call once before the QApplication is created.
void prepare_flash_runtime(bool webgl = true);
// The same; argc and argv are left as they are.
inline void prepare_flash_runtime(int& /*argc*/, char** /*argv*/, bool webgl = true) {
  prepare_flash_runtime(webgl);
}

}  // namespace brightloom
