#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/archive_io.hpp"
#include "platform/file_io.hpp"
#include "platform/package_format.hpp"

namespace brightloom {

// The plain content of a package of any known format, read in place: each chunk is
// authenticated when it is first read, and the chunks after it are decrypted ahead on worker
// threads. Nothing plain is ever written to disk.
class PackageReader : public ArchiveSource {
 public:
  PackageReader();
  ~PackageReader() override;

  // Opens source with password: checks the header, derives the key by the header's format
  // and authenticates the last chunk. 0 or the error code; input/output failures are told to
  // on_message as well. PackageCipher calls it once the password and libsodium are known good.
  int open(const std::string& source, const std::string& password,
           std::function<void(int, const std::string&)> on_message);

  std::uint64_t size() const override { return plain_size_; }
  std::int64_t read_at(std::uint64_t offset, void* buf, std::size_t size) override;
  bool failed() const override { return result_ != 0; }
  bool authenticated() const override { return true; }
  // Authenticates every chunk that no read has touched; 0 or the error code.
  int verify_rest();
  int result() const { return result_; }

 private:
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
  std::function<void(int, const std::string&)> on_message_;
  PackageKey key_;
  Fd fd_;
  PackageHeader header_{};
  const PackageFormat* format_ = nullptr;
  std::size_t chunk_size_ = 0;
  std::size_t sealed_size_ = 0;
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
