#pragma once

#include <functional>
#include <string>

namespace brightloom {

// Encrypts and decrypts whole package files with a password.
// Argon2id key, XChaCha20-Poly1305 secret stream, own header (magic, version, salt).
class PackageCipher {
 public:
  enum Result : int {
    kOk = 0,
    kCannotReadSource = 1,
    kNotAPackage = 2,  // wrong magic or unknown version
    kBadPasswordOrDamaged = 3,
    kTruncated = 4,
    kCannotWriteTarget = 5,
    kKeyDerivationFailed = 6,
  };

  // (code, text): raised for input/output failures that the caller may show as they come.
  using MessageHandler = std::function<void(int, const std::string&)>;

  void Password(const std::string& password) { password_ = password; }

  // Both return 0 on success. Neither leaves a partial target behind; an existing target is
  // replaced only once the new content is complete. The flag is kept for callers and ignored.
  int EncryptFile(const std::string& source, const std::string& target, bool flag = true);
  int DecryptFile(const std::string& source, const std::string& target, bool flag = true);

  MessageHandler on_message;

 private:
  std::string password_;
};

}  // namespace brightloom
