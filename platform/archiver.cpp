/*
 * Builds the sorted listing that both Compress overloads pack, and passes errors to on_error.
 * list_files walks the whole SourceDirectory for "*", or else each "|"-separated name, collecting
 * files as pairs of disk path and archive name, and folders with a trailing "/". Each problem is
 * raised and the walk goes on, so a listing can be partial. raise does nothing when no handler is
 * set.
 */
#include "platform/archiver.hpp"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/archive_names.hpp"
#include "platform/file_io.hpp"
#include "platform/zip_writer.hpp"

// What the archiver packs (the listing both compressors take their files from), and the error
// event.

namespace brightloom {

namespace fs = std::filesystem;

Archiver::Listing Archiver::list_files() {
  auto error = [this](int code, const std::string& text) { raise(code, text); };

  Listing listing;
  auto& files = listing.files;
  auto& folders = listing.folders;
  const fs::path source(SourceDirectory);
  // A link is never followed out of the source: it is packed only as a file inside it.
  auto names_file_inside = [&](const fs::path& link) {
    std::error_code ec;
    return fs::is_regular_file(link, ec) && lies_inside(link.string(), source.string());
  };
  auto add_tree = [&](const fs::path& root) {
    std::error_code ec;
    // The error_code forms never throw: a failing folder is reported once and its tree is skipped.
    fs::recursive_directory_iterator it(root, ec), end;
    if (ec) {
      error(ZIP_ER_READ,
            "Cannot read the folder " + in_quotes(root.string()) + ": " + ec.message());
      return;
    }
    // If a step fails, the loop breaks and the error is reported once after it.
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      // For example, "<source>/a/b.txt" becomes "a/b.txt".
      const std::string name = it->path().lexically_relative(source).generic_string();
      if (it->is_symlink(ec)) {
        if (names_file_inside(it->path())) {
          files.emplace_back(it->path(), name);
        } else {
          error(ZIP_ER_INVAL, "Did not pack the link " + in_quotes(it->path().string()) +
                                  ": it does not name a file inside " + in_quotes(source.string()));
        }
      } else if (it->is_directory(ec)) {
        folders.push_back(name + "/");
      } else if (it->is_regular_file(ec)) {
        files.emplace_back(it->path(), name);
      }
    }
    if (ec)
      error(ZIP_ER_READ,
            "Cannot read the folder " + in_quotes(root.string()) + ": " + ec.message());
  };

  auto add_listed = [&](const std::string& name) {
    const fs::path path = source / name;
    // For example, "a/./b" becomes "a/b".
    const std::string entry = fs::path(name).lexically_normal().generic_string();
    std::error_code ec;
    const auto status = fs::status(path, ec);
    const auto parts = safe_parts(name);
    // An empty part list means the name stands for the source itself, such as "." or "a/..", and
    // it is refused.
    if (!parts || parts->empty()) {
      error(ZIP_ER_INVAL, "The file " + in_quotes(name) + " is not inside the source folder");
    } else if (fs::is_directory(status)) {
      folders.push_back(entry + "/");
      // The folder's whole subtree follows, named relative to the source and not to this folder.
      add_tree(path);
    } else if (fs::is_regular_file(status)) {
      files.emplace_back(path, entry);
    } else {
      error(ZIP_ER_NOENT, "File not found: " + in_quotes(path.string()));
    }
  };

  if (FilesToProcess == "*") {
    add_tree(source);
  } else {
    std::string_view list = FilesToProcess;
    for (;;) {
      // For example, "a.txt||b" gives "a.txt", then an empty name that is skipped, then "b".
      const size_t bar = std::min(list.find('|'), list.size());
      const std::string name(list.substr(0, bar));
      if (!name.empty()) add_listed(name);
      if (bar == list.size()) break;
      list.remove_prefix(bar + 1);
    }
  }
  std::sort(folders.begin(), folders.end());
  // Files are ordered by their archive name, not by their path on disk.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });

  return listing;
}

void Archiver::raise(int code, const std::string& text) {
  if (on_error) on_error(code, text);
}

// Defined here, where ZipWriter is a complete type, so the unique_ptr can destroy it.
Archiver::Archiver() = default;
Archiver::~Archiver() = default;

}  // namespace brightloom
