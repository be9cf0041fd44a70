#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>
#include <filesystem>

#include "common/temp_dir.hpp"
#include "platform/flash/flash_scheme.hpp"

namespace brightloom {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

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
  fs::create_symlink("config.xml", work / "inside_link");
  fs::create_symlink("../secret.txt", work / "outside_link");
  fs::create_symlink("..", work / "up");
  ASSERT_EQ(mkfifo((work / "pipe").c_str(), 0600), 0);

  const QString root = QString::fromStdString(fs::canonical(work).string());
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
    const ServedFolder folder{root, root + "/main.swf", request.whole_folder};
    const QString expected = *request.file ? root + "/" + request.file : QString();
    EXPECT_EQ(served_file(folder, request.path), expected)
        << request.path << (request.whole_folder ? " (whole folder)" : " (movie only)");
  }
}

}  // namespace
}  // namespace brightloom
