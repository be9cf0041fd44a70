#pragma once

#include <functional>
#include <string>

namespace brightloom {

// ZIP archiver driven through properties, as its callers set them right before each call.
// Failures reach the caller only through on_error, raised zero or more times during a call.
class Archiver {
 public:
  // (code, text): code is a libzip ZIP_ER_* value, text names the file or entry concerned.
  using ErrorHandler = std::function<void(int, const std::string&)>;

  std::string ZipFileName;
  std::string FilesToProcess;  // "*" for the whole tree, or names joined with "|"
  std::string SourceDirectory;
  std::string ExtractDirectory;

  // Packs FilesToProcess of SourceDirectory into ZipFileName. A Compress on the archive this
  // instance made last adds to it; any other existing file is replaced.
  void Compress();
  // Unpacks ZipFileName into ExtractDirectory, re-creating folders. Entries whose path is
  // absolute or climbs out of ExtractDirectory are refused (error event) and skipped.
  void Extract();

  ErrorHandler on_error;

 private:
  std::string last_compressed_;
};

}  // namespace brightloom
