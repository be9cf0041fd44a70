#include "platform/flash/flash_view.hpp"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "platform/flash/flash_scheme.hpp"
#include "platform/flash/swf_stage.hpp"

namespace brightloom {

namespace {

// view.js reports on the console with this prefix, followed by a JSON object.
constexpr char kReportPrefix[] = "brightloom:";

// Chromium services a player never needs; they only make network noise.
constexpr const char* kQuietFlags[] = {
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-domain-reliability",
    "--no-pings",
};

// Chromium's GPU blocklist is older than the drivers it names and keeps WebGL off on machines
// like ours; without WebGL the runtime draws filters, fill rules and shaders wrongly or not at all.
constexpr char kWebGlFlag[] = "--ignore-gpu-blocklist";

bool webgl_wanted = true;

void add_chromium_flag(QByteArray& flags, const char* flag) {
  if (!flags.split(' ').contains(flag)) flags += (flags.isEmpty() ? "" : " ") + QByteArray(flag);
}

// Ruffle's options for a movie under the control's settings. Ruffle has no loop switch: the root
// timeline loops unless the movie stops it, which is Loop true.
QJsonObject ruffle_options(const QString& folder_url, const QString& movie_name,
                           bool allow_full_screen, int token,
                           std::optional<std::uint32_t> stage_color) {
  QJsonObject options{
      {"token", token},
      // WebGL through wgpu, the renderer that draws filters; Ruffle tries its other renderers by
      // itself, down to the 2D canvas, when no WebGL context can be made.
      {"preferredRenderer", webgl_wanted ? "wgpu-webgl" : "canvas"},
      {"url", folder_url + movie_name},
      // The movie's own relative loads start from its folder, not from our page.
      {"base", folder_url},
      {"autoplay", "on"},
      {"unmuteOverlay", "hidden"},
      {"splashScreen", false},
      {"quality", "high"},
      {"scale", "showAll"},
      // The control's ShowAll: the stage's background colour fills the view around the stage;
      // Ruffle's letterbox would draw black bars there.
      {"letterbox", "off"},
      {"contextMenu", "on"},
      {"menu", true},
      {"allowFullscreen", allow_full_screen},
      {"allowNetworking", "all"},
      {"wmode", "window"},
      {"warnOnUnsupportedContent", false},
      {"logLevel", "error"},
  };
  // The runtime draws white until the movie's first frame has run; told the movie's own
  // colour, it shows that from the start, as the control does.
  if (stage_color) {
    options.insert("backgroundColor", QStringLiteral("#%1").arg(*stage_color, 6, 16, QChar('0')));
  }
  return options;
}

}  // namespace

// Hands the page's reports to the view and keeps the page on our scheme.
class FlashPage : public QWebEnginePage {
 public:
  FlashPage(std::function<void(const QString&)> on_report, QWebEngineProfile* profile,
            QObject* parent)
      : QWebEnginePage(profile, parent), on_report_(std::move(on_report)) {}

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override {
    if (message.startsWith(QLatin1String(kReportPrefix))) {
      on_report_(message.mid(qsizetype(sizeof kReportPrefix) - 1));
    }
  }

  // A movie's getURL or a link in Ruffle's error screen would leave the page.
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) override {
    return !is_main_frame || url.scheme() == QLatin1String(kFlashScheme);
  }

 private:
  std::function<void(const QString&)> on_report_;
};

FlashView::FlashView(QWidget* parent) : QWidget(parent) {
  // A profile of its own (off the record) gives the view a scheme handler of its own, so no
  // movie reaches another view's folder through the host they share.
  profile_ = new QWebEngineProfile(this);
  handler_ = new FlashSchemeHandler(profile_);
  profile_->installUrlSchemeHandler(kFlashScheme, handler_);
  web_view_ = new QWebEngineView(this);
  page_ = new FlashPage([this](const QString& json) { on_page_report(json); }, profile_, web_view_);
  page_->setBackgroundColor(Qt::black);
  QWebEngineSettings* settings = page_->settings();
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  connect(page_, &QWebEnginePage::fullScreenRequested,
          [](QWebEngineFullScreenRequest request) { request.accept(); });
  connect(page_, &QWebEnginePage::loadFinished, this, &FlashView::on_load_finished);
  web_view_->setPage(page_);
  // Ruffle draws its own menu; the browser's (back, reload, ...) has no place here.
  web_view_->setContextMenuPolicy(Qt::NoContextMenu);
  setFocusProxy(web_view_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(web_view_);
}

FlashView::~FlashView() {
  // The page must go before its profile.
  delete web_view_;
  delete profile_;
}

void FlashView::set_AllowFullScreen(const QString& value) {
  allow_full_screen_ = value;
}

void FlashView::DisableLocalSecurity() {
  local_security_disabled_ = true;
}

void FlashView::set_extra_files(const std::vector<std::string>& full_paths) {
  extra_files_.clear();
  for (const std::string& path : full_paths) {
    const QString real = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    if (!real.isEmpty() && !extra_files_.contains(real)) extra_files_.append(real);
  }
}

void FlashView::load_page(const QString& query) {
  QUrl page_url(QStringLiteral("%1://%2/view.html").arg(kFlashScheme, kFlashHost));
  if (!query.isEmpty()) page_url.setQuery(query, QUrl::StrictMode);
  page_->setUrl(page_url);
}

void FlashView::warm_up() {
  warm_ = Warm::loading;
  pending_options_.clear();
  load_page(QStringLiteral("warm"));
}

void FlashView::on_load_finished(bool ok) {
  if (warm_ != Warm::loading) return;
  warm_ = ok ? Warm::ready : Warm::no;
  if (!pending_options_.isEmpty()) start_movie(std::exchange(pending_options_, QString()));
}

void FlashView::start_movie(const QString& options) {
  if (std::exchange(warm_, Warm::no) == Warm::ready) {
    page_->runJavaScript("brightloom_play(" + options + ");");
  } else {
    load_page("options=" + QString::fromLatin1(QUrl::toPercentEncoding(options)));
  }
}

void FlashView::set_Movie(const QString& full_path) {
  movie_ = full_path;
  ++movie_token_;
  renderer_.clear();
  const QString page_root = QStringLiteral("%1://%2/").arg(kFlashScheme, kFlashHost);
  if (full_path.isEmpty()) {
    handler_->forget();
    warm_ = Warm::no;
    pending_options_.clear();
    load_page({});  // black, with no movie
    return;
  }

  const QFileInfo movie(full_path);
  ServedFolder folder;
  folder.root = movie.absoluteDir().canonicalPath();
  folder.movie = movie.canonicalFilePath();
  folder.whole_folder = local_security_disabled_;
  folder.files = extra_files_;
  handler_->serve(folder);

  const bool allow_full_screen = allow_full_screen_.compare("true", Qt::CaseInsensitive) == 0;
  page_->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, allow_full_screen);
  const QString movie_name = QString::fromLatin1(QUrl::toPercentEncoding(movie.fileName()));
  const QString options = QString::fromUtf8(
      QJsonDocument(ruffle_options(page_root + "movie/", movie_name, allow_full_screen,
                                   movie_token_, swf_file_stage_color(folder.movie.toStdString())))
          .toJson(QJsonDocument::Compact));
  if (warm_ == Warm::loading) {
    pending_options_ = options;  // handed over once the page has loaded
  } else {
    start_movie(options);
  }
}

FlashReport read_flash_report(const QString& json) {
  const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
  FlashReport report;
  report.token = object.value("token").toInt();
  const QString kind = object.value("kind").toString();
  if (kind == QLatin1String("parsed")) {
    report.kind = FlashReport::Kind::parsed;
    // Numbers, not integers: a stage of 2026 twips is 101.3 pixels.
    report.width = object.value("width").toDouble();
    report.height = object.value("height").toDouble();
    report.frame_rate = object.value("frameRate").toDouble();
    report.swf_version = object.value("swfVersion").toInt();
    report.renderer = object.value("renderer").toString();
  } else if (kind == QLatin1String("failed")) {
    report.kind = FlashReport::Kind::failed;
    report.reason = object.value("reason").toString();
  }
  return report;
}

void FlashView::on_page_report(const QString& json) {
  const FlashReport report = read_flash_report(json);
  // Reports of a page that an earlier set_Movie started may still be on their way.
  if (report.token != movie_token_) return;
  switch (report.kind) {
    case FlashReport::Kind::parsed:
      renderer_ = report.renderer;
      emit movie_parsed(report.width, report.height, report.frame_rate, report.swf_version);
      break;
    case FlashReport::Kind::failed:
      emit movie_failed(report.reason);
      break;
    case FlashReport::Kind::none:
      break;
  }
}

void prepare_flash_runtime(bool webgl) {
  webgl_wanted = webgl;
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  for (const char* flag : kQuietFlags) add_chromium_flag(flags, flag);
  if (webgl) add_chromium_flag(flags, kWebGlFlag);
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  register_flash_scheme();
}

}  // namespace brightloom
