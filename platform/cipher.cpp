#include "platform/cipher.hpp"

#include "platform/file_io.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace brightloom {

namespace {

using Stream = crypto_secretstream_xchacha20poly1305_state;

constexpr unsigned char kMagic[4] = {'B', 'L', 'P', 'K'};
constexpr unsigned char kVersion = 1;
constexpr size_t kSaltSize = crypto_pwhash_SALTBYTES;
constexpr size_t kStreamHeaderSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
// magic, version, salt, then the secret stream header
constexpr size_t kPrefixSize = sizeof(kMagic) + 1 + kSaltSize;
constexpr size_t kHeaderSize = kPrefixSize + kStreamHeaderSize;
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kSealedChunk = kChunk + crypto_secretstream_xchacha20poly1305_ABYTES;

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Key and stream state wiped on every way out.
struct Secrets {
  std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES> key{};
  Stream stream{};
  ~Secrets() {
    sodium_memzero(key.data(), key.size());
    sodium_memzero(&stream, sizeof stream);
  }
};

bool derive_key(const std::string& password, const unsigned char* salt, Secrets& secrets) {
  return crypto_pwhash(secrets.key.data(), secrets.key.size(), password.data(), password.size(),
                       salt, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                       crypto_pwhash_ALG_ARGON2ID13) == 0;
}

// Input/output failures are told with the file and the system's reason; never the password.
int fail(const PackageCipher::MessageHandler& on_message, PackageCipher::Result code,
         const char* what, const std::string& path, std::error_code error = {}) {
  if (!error) error = {errno, std::generic_category()};
  if (on_message) on_message(code, std::string(what) + " \"" + path + "\": " + error.message());
  return code;
}

}  // namespace

int PackageCipher::EncryptFile(const std::string& source, const std::string& target, bool) {
  if (!sodium_ready()) return kKeyDerivationFailed;

  const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(on_message, kCannotReadSource, "Cannot open", source);

  std::array<unsigned char, kHeaderSize> header{};
  std::memcpy(header.data(), kMagic, sizeof kMagic);
  header[sizeof kMagic] = kVersion;
  unsigned char* salt = header.data() + sizeof kMagic + 1;
  randombytes_buf(salt, kSaltSize);
  Secrets secrets;
  if (!derive_key(password_, salt, secrets)) return kKeyDerivationFailed;
  crypto_secretstream_xchacha20poly1305_init_push(&secrets.stream, header.data() + kPrefixSize,
                                                  secrets.key.data());

  AtomicFile out(target);
  if (const auto error = out.open()) {
    return fail(on_message, kCannotWriteTarget, "Cannot create", target, error);
  }
  if (const auto error = out.write(header.data(), header.size())) {
    return fail(on_message, kCannotWriteTarget, "Cannot write", target, error);
  }

  // Read one chunk ahead: the last chunk, even an empty one, must carry the final tag.
  std::vector<unsigned char> current(kChunk), next(kChunk), sealed(kSealedChunk);
  ssize_t current_size = read_full(in.get(), current.data(), kChunk);
  bool first = true;
  for (;;) {
    if (current_size < 0) return fail(on_message, kCannotReadSource, "Cannot read", source);
    ssize_t next_size = 0;
    if (static_cast<size_t>(current_size) == kChunk) {
      next_size = read_full(in.get(), next.data(), kChunk);
      if (next_size < 0) return fail(on_message, kCannotReadSource, "Cannot read", source);
    }
    const bool last = next_size == 0;
    unsigned long long sealed_size = 0;
    // The first chunk also vouches for magic, version and salt.
    crypto_secretstream_xchacha20poly1305_push(
        &secrets.stream, sealed.data(), &sealed_size, current.data(),
        static_cast<unsigned long long>(current_size), first ? header.data() : nullptr,
        first ? kPrefixSize : 0,
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
             : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    first = false;
    if (const auto error = out.write(sealed.data(), sealed_size)) {
      return fail(on_message, kCannotWriteTarget, "Cannot write", target, error);
    }
    if (last) break;
    current.swap(next);
    current_size = next_size;
  }
  if (const auto error = out.commit()) {
    return fail(on_message, kCannotWriteTarget, "Cannot write", target, error);
  }
  return kOk;
}

int PackageCipher::DecryptFile(const std::string& source, const std::string& target, bool) {
  if (!sodium_ready()) return kKeyDerivationFailed;

  // A package named by the user may be a FIFO or a device: opening without blocking and
  // reading only a regular file keeps the program from waiting forever.
  const Fd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return fail(on_message, kCannotReadSource, "Cannot open", source);
  struct stat source_stat {};
  if (::fstat(in.get(), &source_stat) != 0) {
    return fail(on_message, kCannotReadSource, "Cannot read", source);
  }
  if (!S_ISREG(source_stat.st_mode)) {
    if (on_message) on_message(kCannotReadSource, "Cannot open \"" + source + "\": not a file");
    return kCannotReadSource;
  }

  std::array<unsigned char, kHeaderSize> header{};
  const ssize_t header_size = read_full(in.get(), header.data(), header.size());
  if (header_size < 0) return fail(on_message, kCannotReadSource, "Cannot read", source);
  if (static_cast<size_t>(header_size) <= sizeof kMagic ||
      std::memcmp(header.data(), kMagic, sizeof kMagic) != 0 || header[sizeof kMagic] != kVersion) {
    return kNotAPackage;
  }
  if (static_cast<size_t>(header_size) < kHeaderSize) return kTruncated;

  Secrets secrets;
  if (!derive_key(password_, header.data() + sizeof kMagic + 1, secrets)) {
    return kKeyDerivationFailed;
  }
  if (crypto_secretstream_xchacha20poly1305_init_pull(&secrets.stream, header.data() + kPrefixSize,
                                                      secrets.key.data()) != 0) {
    return kBadPasswordOrDamaged;
  }

  AtomicFile out(target);
  if (const auto error = out.open()) {
    return fail(on_message, kCannotWriteTarget, "Cannot create", target, error);
  }

  std::vector<unsigned char> sealed(kSealedChunk), plain(kChunk);
  bool first = true;
  for (;;) {
    const ssize_t sealed_size = read_full(in.get(), sealed.data(), sealed.size());
    if (sealed_size < 0) return fail(on_message, kCannotReadSource, "Cannot read", source);
    if (sealed_size == 0) return kTruncated;  // ended before the final chunk
    unsigned long long plain_size = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(
            &secrets.stream, plain.data(), &plain_size, &tag, sealed.data(),
            static_cast<unsigned long long>(sealed_size), first ? header.data() : nullptr,
            first ? kPrefixSize : 0) != 0) {
      return kBadPasswordOrDamaged;
    }
    first = false;
    if (const auto error = out.write(plain.data(), plain_size)) {
      return fail(on_message, kCannotWriteTarget, "Cannot write", target, error);
    }
    if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) break;
  }
  // Nothing may follow the final chunk.
  unsigned char extra = 0;
  const ssize_t extra_size = read_full(in.get(), &extra, 1);
  if (extra_size < 0) return fail(on_message, kCannotReadSource, "Cannot read", source);
  if (extra_size != 0) return kBadPasswordOrDamaged;

  if (const auto error = out.commit()) {
    return fail(on_message, kCannotWriteTarget, "Cannot write", target, error);
  }
  return kOk;
}

}  // namespace brightloom
