#include "platform/archiver.hpp"

#include "platform/file_io.hpp"
#include "platform/zip_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace brightloom {

namespace {

namespace fs = std::filesystem;

constexpr size_t kCopyChunk = 1 << 20;
constexpr std::uint64_t kEntryCost = 4096;

// What the entries of archive declare they unpack to, a block for each counted too.
std::uint64_t declared_size(zip_t* archive) {
  std::uint64_t total = 0;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    std::uint64_t size = 0;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE)) {
      size = st.size;
    }
    const std::uint64_t cost = kEntryCost + size;
    total = cost > UINT64_MAX - total ? UINT64_MAX : total + cost;
  }
  return total;
}

// How much of a file the libzip road reads to decide whether to deflate it.
constexpr size_t kProbeRead = 128 << 10;

std::string in_quotes(const std::string& text) {
  return "\"" + text + "\"";
}

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// One entry's data, read in pieces. libzip checks the CRC when one read covers a whole entry;
// over an authenticated source that only repeats the authentication, at about a third of the
// unpacking's time, so stored data is read there as two windows that each cover part of it.
class EntryStream {
 public:
  EntryStream(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, bool authenticated)
      : archive_(archive), index_(index) {
    const bool stored_plain = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE &&
                              (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
                              st.encryption_method == ZIP_EM_NONE;
    if (authenticated && stored_plain && (st.valid & ZIP_STAT_SIZE) && st.size >= 2) {
      windows_ = {{0, 1}, {1, st.size - 1}};  // both near the entry's header, which each reads
      open_window();
    } else {
      file_.reset(zip_fopen_index(archive, index, 0));
      if (!file_) fail(zip_get_error(archive));
    }
  }
  ~EntryStream() { close_window(); }
  EntryStream(const EntryStream&) = delete;
  EntryStream& operator=(const EntryStream&) = delete;

  bool opened() const { return file_ || window_; }
  // Bytes read, 0 at the end, -1 when the data is damaged (code() and text() say how).
  zip_int64_t read(void* buffer, zip_uint64_t size) {
    if (file_) {
      const zip_int64_t n = zip_fread(file_.get(), buffer, size);
      if (n < 0) fail(zip_file_get_error(file_.get()));
      return n;
    }
    while (window_) {
      const zip_int64_t n = zip_source_read(window_, buffer, size);
      if (n != 0) {
        if (n < 0) fail(zip_source_error(window_));
        return n;
      }
      close_window();
      if (next_ < windows_.size() && !open_window()) return -1;
    }
    return code_ == ZIP_ER_OK ? 0 : -1;
  }
  int code() const { return code_; }
  const std::string& text() const { return text_; }

 private:
  bool open_window() {
    const auto [start, length] = windows_[next_++];
    window_ =
        zip_source_zip(archive_, archive_, index_, 0, start, static_cast<zip_int64_t>(length));
    if (!window_) {
      fail(zip_get_error(archive_));
      return false;
    }
    if (zip_source_open(window_) < 0) {
      fail(zip_source_error(window_));
      zip_source_free(window_);
      window_ = nullptr;
      return false;
    }
    return true;
  }
  void close_window() {
    if (!window_) return;
    zip_source_close(window_);
    zip_source_free(window_);
    window_ = nullptr;
  }
  void fail(zip_error_t* error) {
    code_ = zip_error_code_zip(error);
    text_ = zip_error_strerror(error);
  }

  zip_t* archive_;
  zip_uint64_t index_;
  std::unique_ptr<zip_file_t, ZipFileCloser> file_;
  std::vector<std::pair<zip_uint64_t, zip_uint64_t>> windows_;
  std::size_t next_ = 0;
  zip_source_t* window_ = nullptr;
  int code_ = ZIP_ER_OK;
  std::string text_;
};

// Splits an entry name into the folders and file it stands for inside the target folder.
// Empty when the name is absolute or climbs out; "." and empty parts are dropped, ".." goes
// back one level. Windows tools sometimes write "\" as the separator, so it counts as one.
std::optional<std::vector<std::string>> safe_parts(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return std::nullopt;  // drive letter
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find_first_of("/\\", start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

// Raises libzip's reason why path did not open as an archive.
template <typename Error>
void archive_did_not_open(const std::string& path, int open_error, Error& error) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, open_error);
  error(open_error, "Cannot open the archive " + in_quotes(path) + ": " + zip_error_strerror(&ze));
  zip_error_fini(&ze);
}

// Opens path with libzip's flags; a failure goes to error with libzip's reason.
template <typename Error>
zip_t* open_archive(const std::string& path, int flags, Error& error) {
  int open_error = 0;
  zip_t* archive = zip_open(path.c_str(), flags, &open_error);
  if (!archive) archive_did_not_open(path, open_error, error);
  return archive;
}

}  // namespace

struct Archiver::Listing {
  // Every source file with its name in the archive, "/"-separated and relative to the source.
  std::vector<std::pair<fs::path, std::string>> files;
  std::vector<std::string> folders;
};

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
    fs::recursive_directory_iterator it(root, ec), end;
    if (ec) {
      error(ZIP_ER_READ,
            "Cannot read the folder " + in_quotes(root.string()) + ": " + ec.message());
      return;
    }
    for (; it != end; it.increment(ec)) {
      if (ec) break;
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
    const std::string entry = fs::path(name).lexically_normal().generic_string();
    std::error_code ec;
    const auto status = fs::status(path, ec);
    const auto parts = safe_parts(name);
    if (!parts || parts->empty()) {
      error(ZIP_ER_INVAL, "The file " + in_quotes(name) + " is not inside the source folder");
    } else if (fs::is_directory(status)) {
      folders.push_back(entry + "/");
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
      const size_t bar = std::min(list.find('|'), list.size());
      const std::string name(list.substr(0, bar));
      if (!name.empty()) add_listed(name);
      if (bar == list.size()) break;
      list.remove_prefix(bar + 1);
    }
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });

  return listing;
}

void Archiver::raise(int code, const std::string& text) {
  if (on_error) on_error(code, text);
}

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

void Archiver::Extract() {
  auto error = [this](int code, const std::string& text) { raise(code, text); };

  // Opened by descriptor, so that an entry can be checked against this very file.
  Fd archive_fd(::open(ZipFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat archive_stat {};
  if (archive_fd.get() < 0 || ::fstat(archive_fd.get(), &archive_stat) != 0) {
    error(ZIP_ER_OPEN,
          "Cannot open the archive " + in_quotes(ZipFileName) + ": " + std::strerror(errno));
    return;
  }
  if (!S_ISREG(archive_stat.st_mode)) {
    error(ZIP_ER_OPEN, "Cannot open the archive " + in_quotes(ZipFileName) + ": not a file");
    return;
  }
  int open_error = 0;
  zip_t* archive = zip_fdopen(archive_fd.get(), 0, &open_error);
  if (!archive) {
    archive_did_not_open(ZipFileName, open_error, error);
    return;
  }
  archive_fd.release();  // libzip's now
  extract_from(archive, &archive_stat, nullptr, ZipFileName);
}

void Archiver::extract_from(zip_t* archive, const struct ::stat* archive_stat,
                            ArchiveSource* source, const std::string& archive_name) {
  std::unique_ptr<zip_t, decltype(&zip_discard)> guard(archive, &zip_discard);
  // A failing source has its own say; what libzip makes of it is no news.
  auto error = [this, source](int code, const std::string& text) {
    if (source && source->failed()) return;
    raise(code, text);
  };
  auto source_failed = [source] { return source && source->failed(); };

  std::error_code ec;
  fs::create_directories(ExtractDirectory, ec);
  const Fd root(::open(ExtractDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) {
    error(ZIP_ER_OPEN,
          "Cannot open the folder " + in_quotes(ExtractDirectory) + ": " + std::strerror(errno));
    return;
  }

  // Counted in bytes really written, not in what entries declare: entries may share one
  // compressed stream and each declare a size of their own. A folder or file costs at least a
  // block.
  const std::uint64_t budget = max_extract_bytes;
  std::uint64_t spent = 0;
  const auto over_budget = [&](std::uint64_t cost) {
    spent += cost;
    if (spent <= budget) return false;
    error(ZIP_ER_WRITE, "The archive " + in_quotes(archive_name) + " unpacks to more than " +
                            std::to_string(budget) + " bytes; extraction stopped");
    return true;
  };

  std::vector<char> buffer(kCopyChunk);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count && !source_failed(); ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      error(zip_error_code_zip(zip_get_error(archive)),
            "Damaged entry " + std::to_string(i) + ": " + zip_strerror(archive));
      continue;
    }
    const std::string name = st.name;
    const bool is_folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
    const auto parts = safe_parts(name);
    if (!parts || (parts->empty() && !is_folder)) {
      error(ZIP_ER_INVAL, "Refused the entry " + in_quotes(name) +
                              ": it would be written outside " + in_quotes(ExtractDirectory));
      continue;
    }
    const size_t depth = is_folder ? parts->size() : parts->size() - 1;
    if (depth > kMaxExtractDepth) {
      error(ZIP_ER_INVAL, "The archive " + in_quotes(archive_name) + " goes deeper than " +
                              std::to_string(kMaxExtractDepth) + " folders; extraction stopped");
      return;
    }

    // Walk down from the target folder one level at a time, never following a link.
    Fd folder(::dup(root.get()));
    bool ok = true;
    for (size_t level = 0; level < depth && ok; ++level) {
      const char* part = (*parts)[level].c_str();
      if (::mkdirat(folder.get(), part, 0777) == 0) {
        if (over_budget(kEntryCost)) return;
      } else if (errno != EEXIST) {
        ok = false;
      }
      Fd below(ok ? ::openat(folder.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                  : -1);
      if (below.get() < 0) ok = false;
      folder = std::move(below);
    }
    if (!ok) {
      const int err = errno;
      error(ZIP_ER_WRITE, "Cannot create the folder for " + in_quotes(name) + " in " +
                              in_quotes(ExtractDirectory) + ": " + std::strerror(err));
      continue;
    }
    if (is_folder) continue;

    const std::string& leaf = parts->back();
    EntryStream in(archive, index, st, source && source->authenticated());
    if (!in.opened()) {
      error(in.code(), "Cannot read the entry " + in_quotes(name) + ": " + in.text());
      continue;
    }
    // Not truncated yet: the file found there may be the archive being read.
    Fd out(::openat(folder.get(), leaf.c_str(),
                    O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    struct stat out_stat {};
    if (out.get() < 0 || ::fstat(out.get(), &out_stat) != 0) {
      error(ZIP_ER_WRITE, "Cannot write " + in_quotes(name) + " in " + in_quotes(ExtractDirectory) +
                              ": " + std::strerror(errno));
      continue;
    }
    if (archive_stat && out_stat.st_dev == archive_stat->st_dev &&
        out_stat.st_ino == archive_stat->st_ino) {
      error(ZIP_ER_INVAL,
            "Refused the entry " + in_quotes(name) + ": it would overwrite the archive being read");
      continue;
    }
    if (!S_ISREG(out_stat.st_mode) || ::ftruncate(out.get(), 0) != 0) {
      error(ZIP_ER_WRITE, "Cannot write " + in_quotes(name) + " in " + in_quotes(ExtractDirectory) +
                              ": " +
                              (S_ISREG(out_stat.st_mode) ? std::strerror(errno) : "not a file"));
      continue;
    }
    bool written = true;
    bool stop = over_budget(kEntryCost);
    while (!stop) {
      const zip_int64_t n = in.read(buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        error(in.code(), "Damaged entry " + in_quotes(name) + ": " + in.text());
        written = false;
        break;
      }
      if (over_budget(static_cast<std::uint64_t>(n))) {
        stop = true;
        break;
      }
      if (!write_full(out.get(), buffer.data(), static_cast<size_t>(n))) {
        error(ZIP_ER_WRITE, "Cannot write " + in_quotes(name) + " in " +
                                in_quotes(ExtractDirectory) + ": " + std::strerror(errno));
        written = false;
        break;
      }
    }
    if (stop) written = false;
    if (written && (st.valid & ZIP_STAT_MTIME)) {
      const timespec times[2] = {{0, UTIME_OMIT}, {st.mtime, 0}};
      ::futimens(out.get(), times);
    }
    if (written && !out.close()) {
      error(ZIP_ER_WRITE, "Cannot write " + in_quotes(name) + " in " + in_quotes(ExtractDirectory) +
                              ": " + std::strerror(errno));
      written = false;
    }
    // A half-written file is worse than none.
    if (!written) ::unlinkat(folder.get(), leaf.c_str(), 0);
    if (stop) return;
  }
}

namespace {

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
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
          ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&cursor->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The archive of source, read-only; nothing, with error set, when it does not open.
zip_t* open_source(ArchiveSource& source, zip_error_t& error) {
  auto* cursor = new Cursor{&source, 0, {}};
  zip_error_init(&cursor->error);
  zip_source_t* zs = zip_source_function_create(read_source, cursor, &error);
  if (!zs) {
    zip_error_fini(&cursor->error);
    delete cursor;
    return nullptr;
  }
  zip_t* archive = zip_open_from_source(zs, ZIP_RDONLY, &error);
  if (!archive) zip_source_free(zs);
  return archive;
}

}  // namespace

void Archiver::Extract(ArchiveSource& source) {
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = open_source(source, error);
  if (!archive) {
    if (!source.failed()) {
      raise(zip_error_code_zip(&error),
            std::string("Cannot open the archive: ") + zip_error_strerror(&error));
    }
    zip_error_fini(&error);
    return;
  }
  zip_error_fini(&error);
  extract_from(archive, nullptr, &source, "in the package");
}

std::optional<std::uint64_t> Archiver::unpacked_size(ArchiveSource& source) {
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = open_source(source, error);
  zip_error_fini(&error);
  if (!archive) return std::nullopt;
  const std::uint64_t size = declared_size(archive);
  zip_discard(archive);
  return size;
}

Archiver::Archiver() = default;
Archiver::~Archiver() = default;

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
