#include "support/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace brightloom {

std::string file_name_of_path(const std::string& path) {
  // Trailing parts of length 0 .. size-1: the whole path is never examined, so a lone
  // leading separator is kept.
  for (std::size_t len = 1; len < path.size(); ++len) {
    const char c = path[path.size() - len];
    if (c == '\\' || c == '/') return path.substr(path.size() - len + 1);
  }
  return path;
}

void delete_folder(std::string path) {
  std::error_code ec;
  const fs::path folder(path);
  // List the whole level before deleting anything.
  std::vector<fs::directory_entry> entries;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    entries.push_back(*it);
  }
  for (const auto& entry : entries) {
    const bool is_dir = entry.is_directory(ec) && !entry.is_symlink(ec);
    if (is_dir) {
      delete_folder(entry.path().string());
      continue;
    }
    // A link is removed as a link; its target keeps its mode.
    if (!entry.is_symlink(ec)) {
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::add, ec);
      if (ec) return;
    }
    if (!fs::remove(entry.path(), ec) || ec) return;
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
  if (ec) return;
  fs::remove(folder, ec);
}

std::string get_temp_path() {
  std::string base;
  if (const char* t = std::getenv("TMPDIR"); t && *t) {
    base = t;
  } else {
    std::error_code ec;
    base = fs::temp_directory_path(ec).string();
    if (ec) return {};
  }
  if (base.empty()) return {};
  if (base.back() != '/') base += '/';
  return base;
}

bool make_private_folder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  // The temp folder is shared: an existing folder must be ours and no link, or another user
  // could watch or swap what we unpack there.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return false;
  }
  return (st.st_mode & 0077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

std::string program_path() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string program_folder() {
  return fs::path(program_path()).parent_path().string();
}

}  // namespace brightloom
