/*
 * Opens ZIP archives through libzip, either by path or over an ArchiveSource. For the path case,
 * libzip's open error is turned into text for a callback. For the source case, open_source builds
 * a libzip function source whose callback, read_source, gets a heap Cursor as its state on every
 * command. The Cursor keeps the read offset and the error libzip asks for. Once the source exists,
 * it owns the Cursor, which is deleted on ZIP_SOURCE_FREE.
 */
#include "platform/libzip_source.hpp"

#include <cerrno>
#include <cstdint>

#include "platform/archive_names.hpp"

namespace brightloom {

namespace {

// State of one source: the ArchiveSource read from, the offset that reads and seeks move, and the
// error handed back on ZIP_SOURCE_ERROR.
struct Cursor {
  ArchiveSource* source;
  zip_uint64_t offset;
  zip_error_t error;
};

// libzip's reading end over an ArchiveSource.
zip_int64_t read_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* cursor = static_cast<Cursor*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      cursor->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // A short count goes back to libzip as it is, and the offset moves by what came back, so a 0
      // at the end of the data ends libzip's read.
      const std::int64_t n = cursor->source->read_at(cursor->offset, data, length);
      if (n < 0) {
        zip_error_set(&cursor->error, ZIP_ER_READ, EIO);
        return -1;
      }
      cursor->offset += static_cast<zip_uint64_t>(n);
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      // Fails, with the cursor's error set, when data is too small for a zip_stat_t; only the size
      // is then marked valid.
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &cursor->error);
      if (!st) return -1;
      zip_stat_init(st);
      st->size = cursor->source->size();
      st->valid |= ZIP_STAT_SIZE;
      return 0;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&cursor->error, data, length);
    case ZIP_SOURCE_SEEK: {
      // libzip works out the new offset from the whence in data; e.g. SEEK_END with -22 on a
      // 1000-byte source gives 978, and an offset outside 0..size fails.
      const zip_int64_t offset = zip_source_seek_compute_offset(
          cursor->offset, cursor->source->size(), data, length, &cursor->error);
      if (offset < 0) return -1;
      cursor->offset = static_cast<zip_uint64_t>(offset);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(cursor->offset);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&cursor->error);
      delete cursor;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // Tells libzip these are the only commands handled; -1 ends the list.
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
          ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&cursor->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

void archive_did_not_open(const std::string& path, int open_error, const ZipErrorReport& error) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, open_error);
  // zip_error_strerror gives the text for the code, so ze must be freed after use.
  error(open_error, "Cannot open the archive " + in_quotes(path) + ": " + zip_error_strerror(&ze));
  zip_error_fini(&ze);
}

zip_t* open_archive(const std::string& path, int flags, const ZipErrorReport& error) {
  int open_error = 0;
  zip_t* archive = zip_open(path.c_str(), flags, &open_error);
  if (!archive) archive_did_not_open(path, open_error, error);
  return archive;
}

zip_t* open_source(ArchiveSource& source, zip_error_t& error) {
  auto* cursor = new Cursor{&source, 0, {}};
  zip_error_init(&cursor->error);
  zip_source_t* zs = zip_source_function_create(read_source, cursor, &error);
  // Until the source exists nothing else owns the cursor, so it is freed here.
  if (!zs) {
    zip_error_fini(&cursor->error);
    delete cursor;
    return nullptr;
  }
  zip_t* archive = zip_open_from_source(zs, ZIP_RDONLY, &error);
  // Freeing the source sends ZIP_SOURCE_FREE, which deletes the cursor.
  if (!archive) zip_source_free(zs);
  return archive;
}

}  // namespace brightloom
