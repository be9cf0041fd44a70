/*
 * Reads a mount table and holds the converter's logic. drive_list unescapes each mount point and
 * drops pseudo file systems, system places and folders the user cannot read. It returns "/", then
 * home, then the remaining mount points sorted and without duplicates. drive_of picks the longest
 * drive that holds a path. QlxConvertorCore splits a conversion into choose_target, which checks
 * the password, runs the dialog and sets file_name, and pack_into, which relies on file_name being
 * set. The widget can therefore run only the packing while busy; convert calls the two in that
 * order.
 */
#include "studio/qlx_convertor_core.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "package/messages.hpp"
#include "package/package.hpp"
#include "platform/asking.hpp"
#include "support/paths.hpp"

namespace brightloom {

namespace {

namespace fs = std::filesystem;

// The mount table writes blanks, tabs, newlines and backslashes as octal escapes ("\040").
std::string unescape_mount_field(const std::string& field) {
  // For example, "/media/my\040disk" becomes "/media/my disk": a backslash followed by three octal
  // digits turns into one character of that value.
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Checking i + 3 < size guarantees three characters after the backslash; any other backslash
    // is copied unchanged.
    const bool escape = field[i] == '\\' && i + 3 < field.size() &&
                        std::all_of(field.begin() + static_cast<long>(i) + 1,
                                    field.begin() + static_cast<long>(i) + 4,
                                    [](char c) { return c >= '0' && c <= '7'; });
    if (escape) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Matches whole path parts only: "/run/media/usb" is below "/run/media", but "/run/mediax" is not.
bool is_below(const std::string& path, std::string_view folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

bool is_system_place(const std::string& path) {
  // Checked before the list, so removable drives under /run/media are kept even though /run is
  // excluded.
  if (is_below(path, "/run/media")) return false;  // where removable drives show up
  for (const char* place : {"/proc", "/sys", "/dev", "/run"}) {
    if (is_below(path, place)) return true;
  }
  return false;
}

bool is_pickable_folder(const std::string& path) {
  std::error_code ec;
  // access() checks the real user's read and search permission, so every folder listed can be
  // opened and walked.
  return fs::is_directory(path, ec) && ::access(path.c_str(), R_OK | X_OK) == 0;
}

}  // namespace

bool wants_convertor(int argc, char** argv) {
  // Only a single argument equal to the switch selects the converter; any other command line
  // starts the editor.
  return argc == 2 && std::string_view(argv[1]) == kConvertSwitch;
}

bool is_pseudo_file_system(const std::string& type) {
  static const std::set<std::string> pseudo = {
      "proc",       "sysfs",   "cgroup",    "cgroup2",    "devpts",      "devtmpfs",
      "mqueue",     "debugfs", "tracefs",   "securityfs", "pstore",      "bpf",
      "configfs",   "fusectl", "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs",
      "rpc_pipefs", "nsfs",    "selinuxfs", "overlay",    "squashfs",    "nfsd",
  };
  return pseudo.count(type) != 0;
}

std::vector<std::string> drive_list(const std::string& mounts_text, const std::string& home) {
  std::vector<std::string> drives = {"/"};
  const std::string own_home = without_trailing_slash(home);
  // A trailing slash is dropped, so "/home/user/" is listed as "/home/user". An empty home or "/"
  // adds nothing, because "/" is already first.
  if (!own_home.empty() && own_home != "/" && is_pickable_folder(own_home)) {
    drives.push_back(own_home);
  }
  std::set<std::string> others;
  std::istringstream lines(mounts_text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mount_point, type;
    // Lines with fewer than three fields are skipped.
    if (!(fields >> device >> mount_point >> type)) continue;
    const std::string path = without_trailing_slash(unescape_mount_field(mount_point));
    if (path.empty() || path.front() != '/' || is_pseudo_file_system(type) ||
        is_system_place(path) || !is_pickable_folder(path)) {
      continue;
    }
    // The set sorts and removes duplicates, and paths already listed ("/" or home) are left out.
    if (std::find(drives.begin(), drives.end(), path) == drives.end()) others.insert(path);
  }
  drives.insert(drives.end(), others.begin(), others.end());
  return drives;
}

std::vector<std::string> mounted_drives() {
  std::ifstream in("/proc/self/mounts");
  // A mount table that cannot be read gives empty text, so the list is just "/" and home.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return drive_list(text, home_folder());
}

std::string drive_of(const std::vector<std::string>& drives, const std::string& path) {
  std::string best;
  for (const std::string& drive : drives) {
    // "/" needs its own test: is_below("/home", "/") is false because the character after the
    // prefix is 'h', not '/'.
    const bool holds = drive == "/" ? !path.empty() && path.front() == '/' : is_below(path, drive);
    // Only a strictly longer drive replaces the best so far; with {"/", "/home/user"},
    // "/home/user/a" gives "/home/user".
    if (holds && drive.size() > best.size()) best = drive;
  }
  return best;
}

QlxConvertorCore::QlxConvertorCore(PackagePasswords passwords) : passwords_(std::move(passwords)) {}

void QlxConvertorCore::convert(const std::string& folder) {
  if (choose_target()) pack_into(folder);
}

bool QlxConvertorCore::choose_target() {
  // A package sealed with an empty password would open nowhere; write none.
  if (passwords_.editable.empty()) {
    asker().message(missing_passwords_text({kEditablePasswordKey}), Buttons::kOk, Icon::kCritical);
    return false;
  }
  // The dialog opens on the last name chosen.
  const auto chosen = asker().save_file(FileDialog{{}, kEditableFilter, file_name});
  // Nothing chosen, nothing to write: no archive beside an empty name, no stale target.
  if (!chosen || chosen->empty()) return false;
  file_name = *chosen;
  return true;
}

void QlxConvertorCore::pack_into(const std::string& folder) {
  const PackStatus status =
      pack_package(folder, passwords_.editable, file_name, ZIPLightCtrl, CryptoLight25);
  // The archive is written straight into the target: an archiver that could not write it
  // failed as it fails on any file, with a ZIP error.
  if (!status.zip_errors.empty()) {
    report_zip_failure(status);
    return;
  }
  if (status.failed == PackStatus::Failed::kEncryption) {
    report_encryption_failure(kConvertedPackageNotCreated, status);
    return;
  }
  asker().message("Created QMF file!", Buttons::kOk, Icon::kInformation, "Brightloom Vantora");
}

}  // namespace brightloom
