#pragma once

#include <string>

#include "package/package.hpp"
#include "platform/archiver.hpp"
#include "platform/cipher.hpp"
#include "support/settings.hpp"

namespace brightloom {

// The player's road from a package file to an unpacked work folder. Messages go through the
// asking interface.
class PlayerPackage {
 public:
  explicit PlayerPackage(PackagePasswords passwords);

  // Unpacks path below temp_path + "crypt_sys2/". True when package_folder is ready for the
  // main movie.
  bool open_package(const std::string& path, const std::string& temp_path);

  // The settings key of the password that path's kind needs when no settings file gave it;
  // empty when there is nothing missing.
  std::string missing_password(const std::string& path) const;

  std::string package_folder;
  int zip_error_count = 0;
  // package_folder, held while the player runs.
  WorkFolder work_folder;

  PackageCipher CryptoLight25;
  Archiver ZIPLightCtrl;

 private:
  void CryptoLight25_Message(int code, const std::string& text);
  void ZIPLightCtrl_Error(int code, const std::string& text);

  PackagePasswords passwords_;
};

}  // namespace brightloom
