/*
 * Finds the folders the program needs: a temp folder with a trailing slash, the home folder, an
 * XDG folder with its fallback under home, and the running program's path. It also gives the last
 * part of a path. A folder that cannot be found comes back as an empty string.
 */
#include "support/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace brightloom {

// Both '/' and '\' separate. Example: "dir/a.txt" gives "a.txt", "dir/" gives an empty name, and
// "/x" stays "/x".
std::string file_name_of_path(const std::string& path) {
  // Trailing parts of length 0 .. size-1: the whole path is never examined, so a lone
  // leading separator is kept.
  for (std::size_t len = 1; len < path.size(); ++len) {
    const char c = path[path.size() - len];
    if (c == '\\' || c == '/') return path.substr(path.size() - len + 1);
  }
  return path;
}

std::string get_temp_path() {
  std::string base;
  // A non-empty TMPDIR wins over the library's choice. Either way a '/' is appended when the path
  // lacks one.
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

std::string home_folder() {
  // HOME counts only when it is absolute. Otherwise the password database's entry for the real
  // user id is used.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') {
    return pw->pw_dir;
  }
  return {};
}

std::string xdg_folder(const char* variable, const char* below_home) {
  if (const char* x = std::getenv(variable); x && *x == '/') return x;
  if (!below_home) return {};
  const std::string home = home_folder();
  return home.empty() ? std::string() : home + "/" + below_home;
}

std::string program_path() {
  std::error_code ec;
  // This uses the Linux /proc link to the running executable. An error gives an empty path.
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string program_folder() {
  return fs::path(program_path()).parent_path().string();
}

}  // namespace brightloom
