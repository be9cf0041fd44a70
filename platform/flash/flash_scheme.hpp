#pragma once

#include <QHash>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace brightloom {

// Our URL scheme. Every Flash view is a host of its own, "blflash://view<N>/":
//   view.html, fetch_shim.js, view.js   our page
//   ruffle/<file>                       the built-in Ruffle runtime
//   movie/<path>                        files of the view's served folder
inline constexpr char kFlashScheme[] = "blflash";

// What one view may read from disk.
struct ServedFolder {
  QString root;               // canonical folder of the movie
  QString movie;              // canonical path of the movie, empty when it does not exist
  bool whole_folder = false;  // every file below root, not just the movie
};

// The canonical path of the regular file that encoded_path (a URL path below "movie/", still
// percent-encoded) names inside folder, or an empty string when the request must be refused:
// "..", absolute paths, links that lead outside root, folders, devices and missing files.
QString served_file(const ServedFolder& folder, const QString& encoded_path);

// Content type of a file we serve, from its name.
QByteArray content_type_of(const QString& file_name);

// Answers requests of our scheme on the UI thread. One handler serves every view.
class FlashSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  // The handler installed in the default profile, created on first use.
  static FlashSchemeHandler& instance();

  void serve(const QString& host, const ServedFolder& folder) { folders_.insert(host, folder); }
  void forget(const QString& host) { folders_.remove(host); }

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  QHash<QString, ServedFolder> folders_;
};

// Registers the scheme with Qt WebEngine; must run before the application object exists.
void register_flash_scheme();

}  // namespace brightloom
