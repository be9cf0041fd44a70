#pragma once

#include <QString>
#include <QStringList>
#include <QWebEngineUrlSchemeHandler>

namespace brightloom {

// Our URL scheme. Every Flash view has a browser profile and a handler of its own, so each
// sees only its own folder while all of them are "blflash://localhost/", the host a movie
// played from local files sees:
//   view.html, fetch_shim.js, view.js   our page
//   ruffle/<file>                       the built-in Ruffle runtime
//   movie/<path>                        files of the view's served folder
//   file/<full path>                    the files named one by one for the view, by full path
inline constexpr char kFlashScheme[] = "blflash";
inline constexpr char kFlashHost[] = "localhost";

// What one view may read from disk.
struct ServedFolder {
  QString root;               // canonical folder of the movie
  QString movie;              // canonical path of the movie, empty when it does not exist
  bool whole_folder = false;  // every file below root, not just the movie
  QStringList files;          // canonical paths of further files, anywhere on disk
};

// The canonical path of the regular file that encoded_path (a URL path below "movie/", still
// percent-encoded) names inside folder, or an empty string when the request must be refused:
// "..", absolute paths, links that lead outside root, folders, devices and missing files.
// Every request method reads the same file, as a local player does.
QString served_file(const ServedFolder& folder, const QString& encoded_path);

// The canonical path of the regular file that encoded_path (a URL path below "file/", still
// percent-encoded, the full path without its leading "/") names, or an empty string unless that
// file is one of folder.files. Links count by the file they lead to.
QString served_full_path(const ServedFolder& folder, const QString& encoded_path);

// Content type of a file we serve, from its name.
QByteArray content_type_of(const QString& file_name);

// Answers the requests of one view's profile on the UI thread.
class FlashSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  void serve(const ServedFolder& folder) { folder_ = folder; }
  void forget() { folder_ = {}; }

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  ServedFolder folder_;
};

// Registers the scheme with Qt WebEngine; must run before the application object exists.
void register_flash_scheme();

}  // namespace brightloom
