#include "platform/archiver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/archive_names.hpp"
#include "platform/file_io.hpp"
#include "platform/libzip_source.hpp"

// Extraction: an archive by path or from a source, unpacked into ExtractDirectory.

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

}  // namespace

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

}  // namespace brightloom
