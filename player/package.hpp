#pragma once

#include <string>

#include "platform/archiver.hpp"
#include "platform/cipher.hpp"
#include "support/settings.hpp"

namespace brightloom {

enum class PasswordChoice { kEditable, kPublished, kNone };

// "QMF" or "qmf" within the last four characters picks the editable password, else "YRK" or
// "yrk" the published one, else none. A shorter path is looked at whole.
PasswordChoice choose_password(const std::string& path);

// " " followed by r * 100000 in its shortest form of at most 15 significant digits, "." as
// the decimal point whatever the locale.
std::string work_folder_name(float r);

// A value in [0, 1) from a generator reseeded from the clock.
float next_random();

// Creates base_folder + a fresh random name, private to the user, exclusively: an existing
// name gets another one. base_folder ends with "/" and is created when missing; empty when it
// is not this user's private folder or no folder could be made.
std::string make_work_folder(const std::string& base_folder);

inline constexpr const char* kPlayerBaseFolder = "crypt_sys2";
inline constexpr const char* kEditorBaseFolder = "crypt_sys";
inline constexpr const char* kInnerArchive = "tmpfile.zip";

// The player's road from a package file to an unpacked work folder. Messages go through the
// asking interface.
class PlayerPackage {
 public:
  explicit PlayerPackage(PackagePasswords passwords);

  // Unpacks path below temp_path + "crypt_sys2/". True when package_folder is ready for the
  // main movie.
  bool open_package(const std::string& path, const std::string& temp_path);

  std::string package_folder;
  int zip_error_count = 0;

  PackageCipher CryptoLight25;
  Archiver ZIPLightCtrl;

 private:
  void CryptoLight25_Message(int code, const std::string& text);
  void ZIPLightCtrl_Error(int code, const std::string& text);

  PackagePasswords passwords_;
};

}  // namespace brightloom
