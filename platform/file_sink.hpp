#pragma once

#include <string>
#include <system_error>

#include "platform/archive_io.hpp"
#include "platform/file_io.hpp"

namespace brightloom {

// An archive written as a plain file through the atomic file: the target is replaced only by
// commit(), once the archive is whole; dropped before, it leaves the target as it was.
class FileSink : public ArchiveSink {
 public:
  explicit FileSink(std::string target) : target_(target), file_(std::move(target)) {}

  bool begin() override;
  bool write(const void* data, std::size_t size) override;
  std::string failure() const override { return failure_; }
  std::string replaced_file() const override { return target_; }
  // Puts the archive in place of the target; false, with failure() telling why, when it cannot.
  bool commit();

 private:
  bool fail(const char* what, std::error_code error);

  std::string target_;
  AtomicFile file_;
  std::string failure_;
};

}  // namespace brightloom
