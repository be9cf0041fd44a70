#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/archive_io.hpp"

namespace brightloom {

// Whether deflating data (a file's first block) saves enough to be worth it at level: media,
// archives and encrypted files are stored, text and programs deflated, whatever their names.
bool worth_deflating(const unsigned char* data, std::size_t size, int level);

// The mode an entry keeps: unzip restores it, so a program packed stays a program unpacked.
std::uint32_t packed_mode(std::uint32_t st_mode);

// Writes a ZIP archive strictly forward: each entry's CRC and sizes follow its data in a data
// descriptor and are repeated in the central directory, so the sink never seeks. Zip64 records
// are written where sizes, offsets or the entry count need them.
class ZipWriter {
 public:
  // zlib's levels; 0 stores every file.
  static constexpr int kDefaultLevel = 6;
  explicit ZipWriter(ArchiveSink& sink, int level = kDefaultLevel);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // name ends with "/".
  bool add_folder(const std::string& name, std::uint32_t unix_mode, std::time_t mtime);

  struct File {
    std::string path;  // read from here
    std::string name;  // the entry's name
  };
  enum class Added { kOk, kReadFailed, kSinkFailed };
  struct Outcome {
    Added added = Added::kOk;
    std::string path;  // kReadFailed: the file that failed
    int error = 0;     // kReadFailed: errno
  };
  // Adds the files in this order, each stored or deflated by what its first block gives.
  // Worker threads read, checksum and deflate the files ahead of the writer, within a bounded
  // amount of memory; the entries are written in order. A file that does not open goes to
  // unopened (with errno) and is left out. After kReadFailed or kSinkFailed the archive is
  // unusable: half an entry is in it already.
  Outcome add_files(const std::vector<File>& files,
                    const std::function<void(const std::string& path, int error)>& unopened);
  // The level for the files added from now on.
  void set_level(int level) { level_ = level; }
  // The central directory and its end records.
  bool finish();

  // Files are read in pieces of this size; a piece is the unit of work and of memory.
  static constexpr std::size_t kPieceSize = 1 << 20;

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
  // Reads and deflates the files ahead of the writer (zip_pipeline.hpp).
  class Pipeline;

  // The entry's method, which the pipeline picks and the headers carry.
  static constexpr std::uint16_t kMethodStore = 0;
  static constexpr std::uint16_t kMethodDeflate = 8;

  bool put(const void* data, std::size_t size);
  bool write_local_header(Entry& entry, std::time_t mtime);
  bool write_descriptor(const Entry& entry);

  ArchiveSink& sink_;
  int level_;
  std::uint64_t written_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace brightloom
