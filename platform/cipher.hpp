#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/archive_io.hpp"
#include "platform/file_io.hpp"

namespace brightloom {

class PackageReader;
class PackageWriter;

// Encrypts and decrypts package files with a password.
//
// Format (version 2): magic "BLPK", version, Argon2id salt, nonce base, then the content in
// chunks of kChunkSize bytes, each sealed on its own with XChaCha20-Poly1305. A chunk's nonce is
// the nonce base followed by its index, so a chunk moved, dropped or copied no longer opens; its
// associated data is the header and a flag marking the last chunk, so a file cut at a chunk edge
// or glued onto is refused too. Every chunk but the last is full, so any chunk is found from its
// index alone: the archiver reads the package's archive in place, at any offset, and nothing
// plain is ever written to disk. A package is written strictly forward, by a ZIP writer that puts
// each entry's sizes and CRC behind its data: libzip seeks back to every entry's header once its
// data is written, which over sealed chunks would mean holding each whole entry in memory.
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
    kNoPassword = 7,  // an empty password protects nothing: never used
  };

  static constexpr unsigned char kVersion = 2;
  static constexpr std::size_t kSaltSize = 16;
  static constexpr std::size_t kNonceBaseSize = 16;
  static constexpr std::size_t kHeaderSize = 4 + 1 + kSaltSize + kNonceBaseSize;
  static constexpr std::size_t kChunkSize = 1 << 20;
  static constexpr std::size_t kTagSize = 16;
  static constexpr std::size_t kSealedChunkSize = kChunkSize + kTagSize;

  // (code, text): raised for input/output failures that the caller may show as they come.
  using MessageHandler = std::function<void(int, const std::string&)>;

  void Password(const std::string& password) { password_ = password; }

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

// Keys wiped on every way out.
struct PackageKey {
  std::array<unsigned char, 32> bytes{};
  PackageKey() = default;
  PackageKey(const PackageKey&) = delete;
  PackageKey& operator=(const PackageKey&) = delete;
  ~PackageKey();
};

// Writes a package: plain archive bytes in, sealed chunks out, into a fresh file that replaces
// the target only on commit(). Full chunks are sealed and written by worker threads while the
// next one fills.
class PackageWriter : public ArchiveSink {
 public:
  PackageWriter();
  ~PackageWriter() override;

  bool begin() override;
  bool write(const void* data, std::size_t size) override;
  std::string failure() const override;
  std::string replaced_file() const override { return target_; }
  // Seals the last chunk and puts the file in place of the target. 0 or the error code.
  int commit();

 private:
  friend class PackageCipher;
  struct Job;
  void work();
  bool submit_full_chunk();
  bool wait_idle();
  void fail(int code, const char* what, std::error_code error);

  std::string target_;
  PackageKey key_;
  std::array<unsigned char, PackageCipher::kHeaderSize> header_{};
  std::unique_ptr<AtomicFile> file_;
  std::vector<std::unique_ptr<Job>> jobs_;
  Job* filling_ = nullptr;
  std::uint64_t next_index_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Job*> queue_;
  std::vector<Job*> free_;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;

  int result_ = 0;
  std::string failure_;
};

// The plain content of a package, each chunk authenticated when it is first read.
class PackageReader : public ArchiveSource {
 public:
  PackageReader();
  ~PackageReader() override;

  std::uint64_t size() const override { return plain_size_; }
  std::int64_t read_at(std::uint64_t offset, void* buf, std::size_t size) override;
  bool failed() const override { return result_ != 0; }
  bool authenticated() const override { return true; }
  // Authenticates every chunk that no read has touched; 0 or the error code.
  int verify_rest();
  int result() const { return result_; }

 private:
  friend class PackageCipher;
  struct Slot;
  const Slot* chunk(std::uint64_t index);
  int open_chunk(std::uint64_t index, unsigned char* sealed, unsigned char* plain);
  int load(std::uint64_t index, Slot& slot);
  void prefetch(std::uint64_t index);
  Slot* holding(std::uint64_t index);
  Slot* free_slot(std::uint64_t keep_from, std::uint64_t keep_to);
  void finish(Slot& slot, int result);
  void work();

  std::string source_;
  PackageCipher::MessageHandler on_message_;
  PackageKey key_;
  Fd fd_;
  std::array<unsigned char, PackageCipher::kHeaderSize> header_{};
  std::uint64_t chunks_ = 0;
  std::uint64_t last_sealed_size_ = 0;
  std::uint64_t plain_size_ = 0;
  std::vector<bool> verified_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::uint64_t tick_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;

  int result_ = 0;
};

}  // namespace brightloom
