#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive_io.hpp"

namespace brightloom {

// Writes a ZIP archive strictly forward: each entry's CRC and sizes follow its data in a data
// descriptor and are repeated in the central directory, so the sink never seeks. Zip64 records
// are written where sizes, offsets or the entry count need them.
class ZipWriter {
 public:
  explicit ZipWriter(ArchiveSink& sink);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // name ends with "/".
  bool add_folder(const std::string& name, std::uint32_t unix_mode, std::time_t mtime);

  enum class Added { kOk, kReadFailed, kSinkFailed };
  // Copies all that fd holds, stored as it is or deflated. After kReadFailed (errno tells
  // why) the archive is unusable, as it is after kSinkFailed.
  Added add_file(const std::string& name, int fd, std::uint64_t size, std::uint32_t unix_mode,
                 std::time_t mtime, bool store);
  // The central directory and its end records.
  bool finish();

  // The buffer reads go through; at least a mebibyte, so files are read in few calls.
  static constexpr std::size_t kBufferSize = 1 << 20;

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t attributes = 0;
    bool zip64 = false;
  };
  struct Deflater;

  bool put(const void* data, std::size_t size);
  bool write_local_header(Entry& entry, std::time_t mtime);

  ArchiveSink& sink_;
  std::uint64_t written_ = 0;
  std::vector<Entry> entries_;
  std::vector<unsigned char> in_;
  std::vector<unsigned char> out_;
  std::unique_ptr<Deflater> deflater_;
};

}  // namespace brightloom
