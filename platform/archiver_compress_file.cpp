#include "platform/archiver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/archive_names.hpp"
#include "platform/file_io.hpp"
#include "platform/libzip_source.hpp"
#include "platform/zip_writer.hpp"

// The compressor into the file ZipFileName, through libzip: it can add to an archive it made.

namespace brightloom {

namespace {

// How much of a file the libzip road reads to decide whether to deflate it.
constexpr size_t kProbeRead = 128 << 10;

}  // namespace

void Archiver::Compress() {
  auto error = [this](int code, const std::string& text) { raise(code, text); };
  const auto [files, folders] = list_files();

  // The archive may lie inside the tree it packs; it must not swallow its own old content.
  struct stat archive_stat {};
  const bool archive_exists = ::stat(ZipFileName.c_str(), &archive_stat) == 0;

  // Only the archive this instance made last is added to; anything else at that name is stale.
  const bool add = !last_compressed_.empty() && ZipFileName == last_compressed_;
  last_compressed_.clear();
  zip_t* archive = open_archive(ZipFileName, ZIP_CREATE | (add ? 0 : ZIP_TRUNCATE), error);
  if (!archive) return;

  for (const std::string& folder : folders) {
    if (zip_name_locate(archive, folder.c_str(), 0) >= 0) continue;
    if (zip_dir_add(archive, folder.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
      error(zip_error_code_zip(zip_get_error(archive)),
            "Cannot add " + in_quotes(folder) + ": " + zip_strerror(archive));
    }
  }
  std::vector<unsigned char> probe_block;
  for (const auto& [path, name] : files) {
    // libzip reads the file only when the archive is written; a file it cannot read then
    // would sink the whole archive, so make sure now that it opens.
    struct stat st {};
    const Fd probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (probe.get() < 0 || ::fstat(probe.get(), &st) != 0) {
      error(ZIP_ER_OPEN, "Cannot read " + in_quotes(path.string()) + ": " + std::strerror(errno));
      continue;
    }
    if (archive_exists && st.st_dev == archive_stat.st_dev && st.st_ino == archive_stat.st_ino) {
      continue;
    }
    zip_source_t* data = zip_source_file(archive, path.c_str(), 0, -1);
    const zip_int64_t index =
        data ? zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      if (data) zip_source_free(data);
      error(zip_error_code_zip(zip_get_error(archive)),
            "Cannot add " + in_quotes(path.string()) + ": " + zip_strerror(archive));
      continue;
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    probe_block.resize(kProbeRead);
    const ssize_t probed = read_full(probe.get(), probe_block.data(), probe_block.size());
    if (probed > 0 &&
        worth_deflating(probe_block.data(), static_cast<size_t>(probed), compression_level)) {
      zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE,
                               static_cast<zip_uint32_t>(compression_level));
    } else {
      zip_set_file_compression(archive, entry, ZIP_CM_STORE, 0);
    }
    zip_file_set_mtime(archive, entry, st.st_mtime, 0);
    const zip_uint32_t mode = packed_mode(st.st_mode);
    zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, mode << 16);
  }

  if (zip_close(archive) != 0) {
    error(zip_error_code_zip(zip_get_error(archive)),
          "Cannot write the archive " + in_quotes(ZipFileName) + ": " + zip_strerror(archive));
    zip_discard(archive);
    return;
  }
  last_compressed_ = ZipFileName;
}

}  // namespace brightloom
