#include "platform/archiver.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "platform/archive_names.hpp"
#include "platform/zip_writer.hpp"

// The compressor into a sink, strictly forward through the ZIP writer, in one call or in
// batches.

namespace brightloom {

void Archiver::Compress(ArchiveSink& sink) {
  Compress(sink, Batch::kLast);
}

void Archiver::Compress(ArchiveSink& sink, Batch batch) {
  auto error = [this](int code, const std::string& text) { raise(code, text); };
  const auto [files, folders] = list_files();
  struct stat replaced {};
  const std::string replaced_file = sink.replaced_file();
  const bool replaces = !replaced_file.empty() && ::stat(replaced_file.c_str(), &replaced) == 0;
  // Taken over for this call; given back only when the archive stays open and whole.
  std::unique_ptr<ZipWriter> kept = std::move(open_writer_);
  const bool adding = kept && open_sink_ == &sink;
  open_sink_ = nullptr;
  if (!adding && !sink.begin()) {
    error(ZIP_ER_OPEN, sink.failure());
    return;
  }
  std::unique_ptr<ZipWriter> own =
      adding ? std::move(kept) : std::make_unique<ZipWriter>(sink, compression_level);
  ZipWriter& writer = *own;
  writer.set_level(compression_level);
  auto sink_failed = [&] { error(ZIP_ER_WRITE, sink.failure()); };
  const std::time_t now = std::time(nullptr);
  for (const std::string& folder : folders) {
    if (!writer.add_folder(folder, S_IFDIR | 0755, now)) return sink_failed();
  }
  std::vector<ZipWriter::File> to_add;
  to_add.reserve(files.size());
  for (const auto& [path, name] : files) {
    // The archive never packs the file it is about to replace.
    struct stat st {};
    if (replaces && ::stat(path.c_str(), &st) == 0 && st.st_dev == replaced.st_dev &&
        st.st_ino == replaced.st_ino) {
      continue;
    }
    to_add.push_back({path.string(), name});
  }
  const ZipWriter::Outcome outcome =
      writer.add_files(to_add, [&](const std::string& path, int code) {
        error(ZIP_ER_OPEN, "Cannot read " + in_quotes(path) + ": " + std::strerror(code));
      });
  switch (outcome.added) {
    case ZipWriter::Added::kOk:
      break;
    case ZipWriter::Added::kReadFailed:
      // Half an entry is in the archive already: it cannot be finished.
      error(ZIP_ER_READ,
            "Cannot read " + in_quotes(outcome.path) + ": " + std::strerror(outcome.error));
      return;
    case ZipWriter::Added::kSinkFailed:
      return sink_failed();
  }
  if (batch == Batch::kMore) {
    open_sink_ = &sink;
    open_writer_ = std::move(own);
    return;
  }
  if (!writer.finish()) sink_failed();
}

}  // namespace brightloom
