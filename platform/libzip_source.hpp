#pragma once

#include <zip.h>

#include <functional>
#include <string>

#include "platform/archive_io.hpp"

namespace brightloom {

// The archiver's road into libzip: archives by path, and archives read from an ArchiveSource.

// (libzip's ZIP_ER_* code, text)
using ZipErrorReport = std::function<void(int, const std::string&)>;

// Tells error libzip's reason why path did not open as an archive.
void archive_did_not_open(const std::string& path, int open_error, const ZipErrorReport& error);

// Opens path with libzip's flags; a failure goes to error with libzip's reason.
zip_t* open_archive(const std::string& path, int flags, const ZipErrorReport& error);

// The archive of source, read-only, read through libzip at any offset; nothing, with error
// set, when it does not open.
zip_t* open_source(ArchiveSource& source, zip_error_t& error);

}  // namespace brightloom
