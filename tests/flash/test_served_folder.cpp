/*
 * Checks the two lookups that turn a movie's URL request into a file on disk: served_file for
 * paths below "movie/", and served_full_path for percent-encoded full paths below "file/". Each
 * test builds a real tree in a TempDir, with symlinks, a FIFO and files outside the folder, then a
 * ServedFolder built from paths, and compares each lookup with the expected canonical file, or
 * with a null QString when the request is refused. The tables show that only regular files are
 * served and that a link counts as its target. Encoded dots, slashes and NULs must not widen what
 * is served.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <filesystem>

#include "common/temp_dir.hpp"
#include "platform/flash/flash_scheme.hpp"

namespace brightloom {
namespace {

namespace fs = std::filesystem;

// One row of the first table; an empty file string means the lookup must return a null QString.
struct Request {
  const char* path;   // URL path below "movie/", as it arrives
  bool whole_folder;  // DisableLocalSecurity was called
  const char* file;   // served file relative to the folder; empty when refused
};

TEST(ServedFolder, ServesOnlyRegularFilesInsideTheFolder) {
  TempDir temp;
  const fs::path work = temp / "work";
  write_file(work / "main.swf", "FWS");
  write_file(work / "config.xml", "<config/>");
  write_file(work / "resource" / "pic one.png", "png");
  write_file(temp / "secret.txt", "secret");
  // Relative link targets resolve from work: inside_link stays in the folder, while outside_link
  // and up lead to its parent.
  fs::create_symlink("config.xml", work / "inside_link");
  fs::create_symlink("../secret.txt", work / "outside_link");
  fs::create_symlink("..", work / "up");
  // A FIFO exists but is no regular file, so the "pipe" row must be refused.
  ASSERT_EQ(mkfifo((work / "pipe").c_str(), 0600), 0);

  // The root is made canonical because expected paths are built by appending to it, and the lookup
  // answers with resolved paths, as inside_link yielding config.xml shows.
  const QString root = QString::fromStdString(fs::canonical(work).string());
  // "resource/../config.xml" is refused although it ends inside the folder, so a ".." part refuses
  // the request rather than being resolved; "./config.xml" is still served.
  const Request requests[] = {
      {"main.swf", false, "main.swf"},
      {"config.xml", false, ""},  // only the movie until local security is off
      {"main.swf", true, "main.swf"},
      {"config.xml", true, "config.xml"},
      {"./config.xml", true, "config.xml"},
      {"resource/pic%20one.png", true, "resource/pic one.png"},
      {"inside_link", true, "config.xml"},
      {"../secret.txt", true, ""},
      {"%2e%2e/secret.txt", true, ""},
      {"..%2Fsecret.txt", true, ""},
      {"resource/../../secret.txt", true, ""},
      {"resource/../config.xml", true, ""},
      {"/etc/passwd", true, ""},
      {"%2Fetc%2Fpasswd", true, ""},
      {"outside_link", true, ""},
      {"up/secret.txt", true, ""},
      {"resource", true, ""},
      {"pipe", true, ""},
      {"missing.txt", true, ""},
      {"config.xml%00.swf", true, ""},
      {"", true, ""},
  };
  for (const Request& request : requests) {
    // The view is rebuilt for each row so whole_folder can differ, with an empty list of named
    // files.
    const ServedFolder folder{root, root + "/main.swf", request.whole_folder, {}};
    // For example the inside_link row expects root + "/config.xml", and an empty file expects
    // QString().
    const QString expected = *request.file ? root + "/" + request.file : QString();
    EXPECT_EQ(served_file(folder, request.path), expected)
        << request.path << (request.whole_folder ? " (whole folder)" : " (movie only)");
  }
}

// Path encoded as a movie asks for it below "file/": each part percent-encoded, no leading "/".
QString file_request(const fs::path& path) {
  // relative_path drops the leading "/", so a path such as /tmp/x yields "tmp/x";
  // toPercentEncoding turns a space into %20 and ü into its escaped UTF-8 bytes, so its ASCII
  // result can be read as Latin-1.
  QStringList parts;
  for (const auto& part : path.relative_path()) {
    parts << QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(part.string())));
  }
  return parts.join('/');
}

TEST(ServedFolder, ServesNamedFilesByFullPathAndNothingElse) {
  TempDir temp;
  const fs::path root = fs::canonical(temp.path());
  write_file(root / "work" / "main.swf", "FWS");
  write_file(root / "work" / "resource" / "in work.png", "png");
  write_file(root / "elsewhere" / "picked ü 1.png", "png");
  write_file(root / "elsewhere" / "not picked.png", "png");
  write_file(root / "secret.txt", "secret");
  // An absolute link to a named file, which must be served as the file it points to.
  fs::create_symlink(root / "elsewhere" / "picked ü 1.png", root / "link to picked.png");
  // A link beside a named file that points outside every named file, which must be refused.
  fs::create_symlink(root / "secret.txt", root / "elsewhere" / "link out.png");
  fs::create_directories(root / "folder");

  // The view keeps canonical paths of the files it is given.
  ServedFolder folder{QString::fromStdString((root / "work").string()),
                      QString::fromStdString((root / "work" / "main.swf").string()),
                      true,
                      {}};
  // Only these two files are named; "not picked.png", in the same folder as a named one, must
  // still be refused.
  for (const fs::path& p :
       {root / "work" / "resource" / "in work.png", root / "elsewhere" / "picked ü 1.png"}) {
    folder.files << QString::fromStdString(p.string());
  }

  struct Case {
    QString request;
    fs::path file;  // empty when refused
  };
  // Being in the work folder gives no access by full path: main.swf is refused here because only
  // named files count.
  const Case cases[] = {
      {file_request(root / "work" / "resource" / "in work.png"),
       root / "work" / "resource" / "in work.png"},
      {file_request(root / "elsewhere" / "picked ü 1.png"), root / "elsewhere" / "picked ü 1.png"},
      // A link to a named file is that file.
      {file_request(root / "link to picked.png"), root / "elsewhere" / "picked ü 1.png"},
      {file_request(root / "elsewhere" / "not picked.png"), {}},
      {file_request(root / "elsewhere" / "link out.png"), {}},
      {file_request(root / "secret.txt"), {}},
      {file_request(root / "elsewhere" / ".." / "secret.txt"), {}},
      {file_request(root / "elsewhere") + "/%2e%2e/secret.txt", {}},
      {file_request(root / "folder"), {}},
      {file_request(root / "work" / "main.swf"), {}},  // the movie's folder is movie/
      {"etc/passwd", {}},
      {file_request(root / "elsewhere" / "picked ü 1.png") + "%00.swf", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // An empty fs::path stands for a refused request, i.e. a null QString.
    const QString expected = c.file.empty() ? QString() : QString::fromStdString(c.file.string());
    EXPECT_EQ(served_full_path(folder, c.request), expected) << c.request.toStdString();
  }
  // A view with no list serves nothing by full path.
  folder.files.clear();
  EXPECT_EQ(served_full_path(folder, file_request(root / "elsewhere" / "picked ü 1.png")),
            QString());
}

}  // namespace
}  // namespace brightloom
