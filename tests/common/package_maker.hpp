#pragma once

#include <filesystem>
#include <string>

#include "platform/archiver.hpp"
#include "platform/cipher.hpp"

namespace brightloom::testing {

// Packs every file of folder into an encrypted package at path, as the studio writes them.
// Returns an empty text on success, else what went wrong.
inline std::string make_package(const std::filesystem::path& folder, const std::string& path,
                                const std::string& password) {
  std::string errors;
  const std::string zip = path + ".zip.tmp";
  Archiver archiver;
  archiver.on_error = [&errors](int, const std::string& text) { errors += text + "\n"; };
  archiver.SourceDirectory = folder.string();
  archiver.FilesToProcess = "*";
  archiver.ZipFileName = zip;
  archiver.Compress();
  PackageCipher cipher;
  cipher.on_message = [&errors](int, const std::string& text) { errors += text + "\n"; };
  cipher.Password(password);
  if (errors.empty() && cipher.EncryptFile(zip, path) != 0) errors += "encryption failed\n";
  std::error_code ec;
  std::filesystem::remove(zip, ec);
  return errors;
}

}  // namespace brightloom::testing
