/*
 * Answers the blflash scheme's requests for one view, either from built-in Qt resources for the
 * page and the Ruffle runtime or from disk files that its ServedFolder allows. requestStarted
 * picks the source by the URL path's prefix and resolves the request to one file path. An empty
 * result fails the job as not found; otherwise the opened file becomes the reply. Disk paths are
 * decoded, made canonical and matched against the folder before use.
 */
#include "platform/flash/flash_scheme.hpp"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace brightloom {
namespace {

constexpr char kPageResources[] = ":/brightloom/flash/page/";
constexpr char kRuffleResources[] = ":/brightloom/flash/ruffle/";
// These are URL path prefixes, and the code strips them using sizeof less the terminating null, so
// "/movie/" removes 7 characters.
constexpr char kRufflePrefix[] = "/ruffle/";
constexpr char kMoviePrefix[] = "/movie/";
constexpr char kFilePrefix[] = "/file/";

bool is_regular_file(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Adding the slash keeps "/srv/ab" from counting as below "/srv/a", and the strict length check
// leaves root itself out.
bool is_below(const QString& path, const QString& root) {
  const QString prefix = root.endsWith('/') ? root : root + '/';
  return path.size() > prefix.size() && path.startsWith(prefix);
}

// A resource of ours by its plain file name; nested or dotted names never match one.
QString resource_file(const char* folder, const QString& name) {
  if (name.isEmpty() || name.contains('/') || name.startsWith('.')) return {};
  const QString path = QString::fromLatin1(folder) + name;
  return QFileInfo::exists(path) ? path : QString();
}

void reply_with_file(QWebEngineUrlRequestJob* job, const QString& path) {
  // The file is allocated on the heap because the job reads it after this function returns; it is
  // freed here only when the open fails.
  auto* file = new QFile(path);
  if (!file->open(QIODevice::ReadOnly)) {
    delete file;
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // WebEngine reads the device until the job is gone.
  QObject::connect(job, &QObject::destroyed, file, &QObject::deleteLater);
  job->reply(content_type_of(path), file);
}

}  // namespace

QString served_file(const ServedFolder& folder, const QString& encoded_path) {
  if (folder.root.isEmpty()) return {};
  const QString path = QUrl::fromPercentEncoding(encoded_path.toUtf8());
  // The path is decoded first, so "%2e%2e" and an encoded slash meet the same checks as literal
  // ones.
  if (path.isEmpty() || path.startsWith('/') || path.contains(QChar(0))) return {};
  if (path.split('/').contains(QStringLiteral(".."))) return {};

  // Making the path canonical follows links, so a link that leads out of root fails is_below, and
  // a missing file gives an empty path.
  const QString real = QFileInfo(folder.root + '/' + path).canonicalFilePath();
  if (real.isEmpty() || !is_below(real, folder.root) || !is_regular_file(real)) return {};
  if (!folder.whole_folder && real != folder.movie) return {};
  return real;
}

QString served_full_path(const ServedFolder& folder, const QString& encoded_path) {
  if (folder.files.isEmpty()) return {};
  // The URL carries the full path without its leading slash, and putting the slash back makes the
  // path absolute.
  const QString path = '/' + QUrl::fromPercentEncoding(encoded_path.toUtf8());
  if (path.contains(QChar(0)) || path.split('/').contains(QStringLiteral(".."))) return {};
  const QString real = QFileInfo(path).canonicalFilePath();
  if (real.isEmpty() || !folder.files.contains(real) || !is_regular_file(real)) return {};
  return real;
}

QByteArray content_type_of(const QString& file_name) {
  // Chromium compiles the runtime while it streams only when the type says WebAssembly.
  if (file_name.endsWith(QLatin1String(".wasm"))) return "application/wasm";
  if (file_name.endsWith(QLatin1String(".js"))) return "text/javascript";
  if (file_name.endsWith(QLatin1String(".html"))) return "text/html";
  if (file_name.endsWith(QLatin1String(".swf"))) return "application/x-shockwave-flash";
  // Built once on first use and shared by later calls.
  static const QMimeDatabase mime_types;
  return mime_types.mimeTypeForFile(file_name, QMimeDatabase::MatchExtension).name().toLatin1();
}

void FlashSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  // The path stays percent-encoded because the served-path helpers decode it once themselves.
  const QString path = url.path(QUrl::FullyEncoded);
  QString file;
  if (url.host() != QLatin1String(kFlashHost)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (path.startsWith(QLatin1String(kMoviePrefix))) {
    // A movie's POST load (loadVariables, URLLoader) reads the file and drops the body.
    file = served_file(folder_, path.mid(qsizetype(sizeof kMoviePrefix) - 1));
  } else if (path.startsWith(QLatin1String(kFilePrefix))) {
    // Like movie paths, these are answered for any request method.
    file = served_full_path(folder_, path.mid(qsizetype(sizeof kFilePrefix) - 1));
  } else if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  } else if (path.startsWith(QLatin1String(kRufflePrefix))) {
    file = resource_file(kRuffleResources, path.mid(qsizetype(sizeof kRufflePrefix) - 1));
  } else if (path.startsWith('/')) {
    // A bare "/" leaves an empty name, which resource_file refuses.
    file = resource_file(kPageResources, path.mid(1));
  }
  if (file.isEmpty()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  reply_with_file(job, file);
}

void register_flash_scheme() {
  // A second call finds the scheme already registered by name and returns.
  if (QWebEngineUrlScheme::schemeByName(kFlashScheme).name() == kFlashScheme) return;
  QWebEngineUrlScheme scheme(kFlashScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // A secure context, which browser APIs such as the clipboard require. Page, runtime and movie
  // share one origin, so no CORS.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

}  // namespace brightloom
