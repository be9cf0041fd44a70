#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/archive_io.hpp"
#include "platform/file_io.hpp"
#include "platform/package_format.hpp"

namespace brightloom {

// Writes a package of the current format: plain archive bytes in, sealed chunks out, into a
// fresh file that replaces the target only on commit(). Full chunks are sealed and written by
// worker threads while the next one fills. A package is written strictly forward, by a ZIP
// writer that puts each entry's sizes and CRC behind its data: libzip seeks back to every
// entry's header once its data is written, which over sealed chunks would mean holding each
// whole entry in memory.
class PackageWriter : public ArchiveSink {
 public:
  PackageWriter();
  ~PackageWriter() override;

  // Takes the target and derives the key of a fresh header; begin() creates the file. 0 or the
  // error code. PackageCipher calls it once the password and libsodium are known good.
  int prepare(const std::string& target, const std::string& password);
  bool begin() override;
  bool write(const void* data, std::size_t size) override;
  std::string failure() const override;
  std::string replaced_file() const override { return target_; }
  // Seals the last chunk and puts the file in place of the target. 0 or the error code.
  int commit();

 private:
  struct Job;
  void work();
  bool submit_full_chunk();
  bool wait_idle();
  void fail(int code, const char* what, std::error_code error);

  std::string target_;
  PackageKey key_;
  PackageHeader header_{};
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

}  // namespace brightloom
