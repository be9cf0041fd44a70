#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/package_format.hpp"
#include "platform/package_reader.hpp"
#include "platform/package_writer.hpp"

namespace brightloom {

// Encrypts and decrypts package files with a password (the format: package_format.hpp). The
// archiver reads a package's archive in place, at any offset, and writes one straight into a
// new package: nothing plain is ever written to disk.
class PackageCipher {
 public:
  using Result = PackageResult::Code;
  using enum PackageResult::Code;

  // The format packages are written in.
  static constexpr unsigned char kVersion = kCurrentPackageFormat.version;
  static constexpr std::size_t kSaltSize = kPackageSaltSize;
  static constexpr std::size_t kNonceBaseSize = kPackageNonceBaseSize;
  static constexpr std::size_t kHeaderSize = kPackageHeaderSize;
  static constexpr std::size_t kChunkSize = kCurrentPackageFormat.chunk_size;
  static constexpr std::size_t kTagSize = kPackageTagSize;
  static constexpr std::size_t kSealedChunkSize = kChunkSize + kTagSize;

  // (code, text): raised for input/output failures that the caller may show as they come.
  using MessageHandler = std::function<void(int, const std::string&)>;

  void Password(const std::string& password) { password_ = password; }
  const std::string& Password() const { return password_; }

  // Both return 0 on success. Neither leaves a partial target behind; an existing target is
  // replaced only once the new content is complete. The flag is kept for callers and ignored.
  int EncryptFile(const std::string& source, const std::string& target, bool flag = true);
  int DecryptFile(const std::string& source, const std::string& target, bool flag = true);

  // The streaming forms: the package's archive read in place, or written straight into target.
  // open_package checks the header, the password and the end of the file before it returns.
  int open_package(const std::string& source, PackageReader& reader) const;
  // Derives the key; the file is created when the writer's begin() is called.
  int create_package(const std::string& target, PackageWriter& writer) const;

  MessageHandler on_message;

 private:
  std::string password_;
};

}  // namespace brightloom
