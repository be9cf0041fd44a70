#include "platform/cipher.hpp"

#include "platform/fd_io.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace brightloom {

namespace {

namespace fs = std::filesystem;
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

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // close() can report a failed write-back; the caller must hear of it.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Fills buf as far as the file allows; a short count means end of file. -1 on error.
ssize_t read_full(int fd, unsigned char* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, buf + done, size - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The new content goes to a fresh file beside the target and replaces the target only once it
// is complete and on disk.
class PendingTarget {
 public:
  explicit PendingTarget(const std::string& target) : target_(target) {}
  ~PendingTarget() {
    fd_.reset();
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  bool open() {
    const fs::path target(target_);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      char tag[9];
      snprintf(tag, sizeof tag, "%08x", randombytes_random());
      const std::string name =
          (folder / ("." + target.filename().string() + "." + tag + ".part")).string();
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_ = Fd(fd);
        temp_ = name;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int fd() const { return fd_.get(); }

  bool commit() {
    if (::fsync(fd_.get()) != 0 || !fd_.close()) return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return false;
    temp_.clear();
    // Make the rename itself durable; a failure here no longer loses data.
    const fs::path folder = fs::path(target_).parent_path();
    const Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return true;
  }

 private:
  std::string target_;
  std::string temp_;
  Fd fd_{};
};

// Input/output failures are told with the file and the system's reason; never the password.
int fail(const PackageCipher::MessageHandler& on_message, PackageCipher::Result code,
         const char* what, const std::string& path) {
  const int err = errno;
  if (on_message) on_message(code, std::string(what) + " \"" + path + "\": " + std::strerror(err));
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

  PendingTarget out(target);
  if (!out.open()) return fail(on_message, kCannotWriteTarget, "Cannot create", target);
  if (!write_full(out.fd(), header.data(), header.size())) {
    return fail(on_message, kCannotWriteTarget, "Cannot write", target);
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
    if (!write_full(out.fd(), sealed.data(), sealed_size)) {
      return fail(on_message, kCannotWriteTarget, "Cannot write", target);
    }
    if (last) break;
    current.swap(next);
    current_size = next_size;
  }
  if (!out.commit()) return fail(on_message, kCannotWriteTarget, "Cannot write", target);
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

  PendingTarget out(target);
  if (!out.open()) return fail(on_message, kCannotWriteTarget, "Cannot create", target);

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
    if (!write_full(out.fd(), plain.data(), plain_size)) {
      return fail(on_message, kCannotWriteTarget, "Cannot write", target);
    }
    if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) break;
  }
  // Nothing may follow the final chunk.
  unsigned char extra = 0;
  const ssize_t extra_size = read_full(in.get(), &extra, 1);
  if (extra_size < 0) return fail(on_message, kCannotReadSource, "Cannot read", source);
  if (extra_size != 0) return kBadPasswordOrDamaged;

  if (!out.commit()) return fail(on_message, kCannotWriteTarget, "Cannot write", target);
  return kOk;
}

}  // namespace brightloom
