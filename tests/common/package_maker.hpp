#pragma once

#include <filesystem>
#include <string>

#include "package/package.hpp"

namespace brightloom::testing {

// Packs every file of folder into an encrypted package at path, as the studio writes them.
// Returns an empty text on success, else what went wrong.
inline std::string make_package(const std::filesystem::path& folder, const std::string& path,
                                const std::string& password) {
  std::string errors;
  Archiver archiver;
  archiver.on_error = [&errors](int, const std::string& text) { errors += text + "\n"; };
  PackageCipher cipher;
  cipher.on_message = [&errors](int, const std::string& text) { errors += text + "\n"; };
  const PackStatus status = pack_package(folder.string(), password, path, archiver, cipher);
  if (status.failed == PackStatus::Failed::kEncryption) errors += "encryption failed\n";
  return errors;
}

}  // namespace brightloom::testing
