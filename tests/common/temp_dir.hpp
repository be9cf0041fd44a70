#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace brightloom::testing {

// A fresh folder under the system temp folder, removed with everything below it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

// Every file and folder below root: relative path ("/"-separated, folders end in "/") to
// content.
std::map<std::string, std::string> tree_of(const std::filesystem::path& root);

}  // namespace brightloom::testing

// Every test stands in brightloom, so one using block here serves them all.
namespace brightloom {
using testing::read_file;
using testing::TempDir;
using testing::tree_of;
using testing::write_file;
}  // namespace brightloom
