#pragma once

#include <string>
#include <vector>

#include "platform/archiver.hpp"
#include "platform/cipher.hpp"
#include "support/settings.hpp"

namespace brightloom {

// `studio --convert` shows the folder converter as the program's only window.
inline constexpr const char* kConvertSwitch = "--convert";
bool wants_convertor(int argc, char** argv);

// File systems that hold no user folders (kernel views, container layers, snap images).
bool is_pseudo_file_system(const std::string& type);

// The drives a user may take a folder from: "/", then home, then the other mount points of
// mounts_text (in the form of /proc/self/mounts), sorted, that are readable folders and
// neither pseudo file systems nor system places (/proc, /sys, /dev, /run but /run/media).
std::vector<std::string> drive_list(const std::string& mounts_text, const std::string& home);
// drive_list of this process's mount table and home.
std::vector<std::string> mounted_drives();
// The longest of drives that holds path (path itself or a folder above it); "" when none.
std::string drive_of(const std::vector<std::string>& drives, const std::string& path);

// The folder converter without its widgets: packs a folder into an editable package, asking
// for the target and reporting through the asking interface.
class QlxConvertorCore {
 public:
  explicit QlxConvertorCore(PackagePasswords passwords);
  QlxConvertorCore(const QlxConvertorCore&) = delete;
  QlxConvertorCore& operator=(const QlxConvertorCore&) = delete;

  // The "Convert" command for the folder list's current path: choose_target, then pack_into.
  void convert(const std::string& folder);
  // Asks for the package to write; the name is kept in file_name. False when there is nothing
  // to write: no password to seal it with, or a cancelled dialog.
  bool choose_target();
  // Packs folder into the package named by file_name and reports how it went.
  void pack_into(const std::string& folder);

  // The save dialog's last choice; the next dialog starts from it.
  std::string file_name;

  PackageCipher CryptoLight25;
  Archiver ZIPLightCtrl;

 private:
  PackagePasswords passwords_;
};

}  // namespace brightloom
