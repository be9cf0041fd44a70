#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/archive_io.hpp"

struct stat;
struct zip;  // libzip's zip_t

namespace brightloom {

class ZipWriter;

// ZIP archiver driven through properties, as its callers set them right before each call.
// Failures reach the caller only through on_error, raised zero or more times during a call.
class Archiver {
 public:
  // (code, text): code is a libzip ZIP_ER_* value, text names the file or entry concerned.
  using ErrorHandler = std::function<void(int, const std::string&)>;

  Archiver();
  ~Archiver();

  std::string ZipFileName;
  std::string FilesToProcess;  // "*" for the whole tree, or names joined with "|"
  std::string SourceDirectory;
  std::string ExtractDirectory;

  // Packs FilesToProcess of SourceDirectory into ZipFileName. A Compress on the archive this
  // instance made last adds to it; any other existing file is replaced.
  void Compress();
  // Unpacks ZipFileName into ExtractDirectory, re-creating folders. Entries whose path is
  // absolute or climbs out of ExtractDirectory, and an entry that would land on the archive
  // itself, are refused (error event) and skipped. An archive that goes deeper than
  // kMaxExtractDepth folders or writes more than the extraction budget is stopped there with
  // one error.
  void Extract();

  // The same two, with the archive written into a sink or read from a source instead of the
  // file ZipFileName (which neither touches). A failing sink is reported as an error event; a
  // failing source ends the extraction without one: its owner knows why.
  void Compress(ArchiveSink& sink);
  void Extract(ArchiveSource& source);
  // A batch of an archive built by several calls: with Batch::kMore the archive in sink stays
  // open, and the next Compress into the same sink adds its files to it; the call with
  // kLast finishes it. A failure drops the open archive.
  enum class Batch { kLast, kMore };
  void Compress(ArchiveSink& sink, Batch batch);

  // What the archive of source says it unpacks to: the sizes its entries declare, and a block
  // for each entry. Nothing when it is no archive.
  std::optional<std::uint64_t> unpacked_size(ArchiveSource& source);

  ErrorHandler on_error;

  static constexpr std::size_t kMaxExtractDepth = 32;
  // The extraction budget; callers that know the archive's size and the room at the target
  // set their own.
  static constexpr std::uint64_t kMaxExtractBytes = 2ull << 30;
  std::uint64_t max_extract_bytes = kMaxExtractBytes;

  // zlib's level for the files a compression deflates, 1 (fastest) to 9; 0 stores every file.
  // A file is deflated only when its first block shrinks by a useful margin.
  int compression_level = kDefaultCompressionLevel;
  static constexpr int kDefaultCompressionLevel = 6;

 private:
  void raise(int code, const std::string& text);
  struct Listing {
    // Every source file with its name in the archive, "/"-separated and relative to the source.
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    std::vector<std::string> folders;
  };
  // What FilesToProcess names in SourceDirectory, sorted; both compressors pack it.
  Listing list_files();
  void extract_from(::zip* archive, const struct ::stat* archive_stat, ArchiveSource* source,
                    const std::string& archive_name);

  std::string last_compressed_;
  // The sink archive left open by a Compress with Batch::kMore.
  ArchiveSink* open_sink_ = nullptr;
  std::unique_ptr<ZipWriter> open_writer_;
};

}  // namespace brightloom
