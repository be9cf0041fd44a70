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

// The entry's time of change, where the archive keeps one, on the file unpacked from it.
void keep_mtime(int fd, const zip_stat_t& st) {
  if (!(st.valid & ZIP_STAT_MTIME)) return;
  const timespec times[2] = {{0, UTIME_OMIT}, {st.mtime, 0}};
  ::futimens(fd, times);
}

// What a step of unpacking an entry leaves: go on, skip the entry, or stop the extraction.
enum class Step { kGo, kSkip, kStop };

// One extraction into a folder: the entries one after another, within the budget.
class Extraction {
 public:
  struct Where {
    zip_t* archive;
    // The archive file's, so that no entry overwrites it; null for an archive from a source.
    const struct ::stat* archive_stat;
    ArchiveSource* source;
    const std::string& archive_name;
    const std::string& folder;
  };
  Extraction(const Where& where, std::uint64_t budget, Archiver::ErrorHandler raise)
      : where_(where), budget_(budget), raise_(std::move(raise)) {}

  bool source_failed() const { return where_.source && where_.source->failed(); }
  // Opens the target folder, made first where it is missing; false when it cannot be.
  bool open_folder();
  // Unpacks entry index; false once the extraction stops.
  bool unpack(zip_uint64_t index);

 private:
  void error(int code, const std::string& text);
  std::string cannot_write(const std::string& name, const char* why) const;
  bool over_budget(std::uint64_t cost);
  Step walk_down(const std::vector<std::string>& parts, std::size_t depth, const std::string& name,
                 Fd& folder);
  bool unpack_file(zip_uint64_t index, const zip_stat_t& st, const std::string& name,
                   const Fd& folder, const std::string& leaf);
  Fd open_output(const Fd& folder, const std::string& name, const std::string& leaf);
  Step copy(EntryStream& in, int out, const std::string& name);

  Where where_;
  const std::uint64_t budget_;
  Archiver::ErrorHandler raise_;
  Fd root_;
  std::uint64_t spent_ = 0;
  std::vector<char> buffer_ = std::vector<char>(kCopyChunk);
};

// A failing source has its own say; what libzip makes of it is no news.
void Extraction::error(int code, const std::string& text) {
  if (!source_failed()) raise_(code, text);
}

std::string Extraction::cannot_write(const std::string& name, const char* why) const {
  return "Cannot write " + in_quotes(name) + " in " + in_quotes(where_.folder) + ": " + why;
}

// Counted in bytes really written, not in what entries declare: entries may share one
// compressed stream and each declare a size of their own. A folder or file costs at least a
// block.
bool Extraction::over_budget(std::uint64_t cost) {
  spent_ += cost;
  if (spent_ <= budget_) return false;
  error(ZIP_ER_WRITE, "The archive " + in_quotes(where_.archive_name) + " unpacks to more than " +
                          std::to_string(budget_) + " bytes; extraction stopped");
  return true;
}

bool Extraction::open_folder() {
  std::error_code ec;
  fs::create_directories(where_.folder, ec);
  root_ = Fd(::open(where_.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_.valid()) return true;
  error(ZIP_ER_OPEN,
        "Cannot open the folder " + in_quotes(where_.folder) + ": " + std::strerror(errno));
  return false;
}

bool Extraction::unpack(zip_uint64_t index) {
  zip_t* archive = where_.archive;
  zip_stat_t st;
  if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
    error(zip_error_code_zip(zip_get_error(archive)),
          "Damaged entry " + std::to_string(index) + ": " + zip_strerror(archive));
    return true;
  }
  const std::string name = st.name;
  const bool is_folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
  const auto parts = safe_parts(name);
  if (!parts || (parts->empty() && !is_folder)) {
    error(ZIP_ER_INVAL, "Refused the entry " + in_quotes(name) + ": it would be written outside " +
                            in_quotes(where_.folder));
    return true;
  }
  const size_t depth = is_folder ? parts->size() : parts->size() - 1;
  if (depth > Archiver::kMaxExtractDepth) {
    error(ZIP_ER_INVAL, "The archive " + in_quotes(where_.archive_name) + " goes deeper than " +
                            std::to_string(Archiver::kMaxExtractDepth) +
                            " folders; extraction stopped");
    return false;
  }
  Fd folder;
  const Step walked = walk_down(*parts, depth, name, folder);
  if (walked != Step::kGo) return walked == Step::kSkip;
  return is_folder || unpack_file(index, st, name, folder, parts->back());
}

// Opens the folder of the entry name from the target folder down, one level at a time, making
// what is missing and never following a link.
Step Extraction::walk_down(const std::vector<std::string>& parts, std::size_t depth,
                           const std::string& name, Fd& folder) {
  auto failed = [&] {
    const int err = errno;
    error(ZIP_ER_WRITE, "Cannot create the folder for " + in_quotes(name) + " in " +
                            in_quotes(where_.folder) + ": " + std::strerror(err));
    return Step::kSkip;
  };
  folder = Fd(::dup(root_.get()));
  for (size_t level = 0; level < depth; ++level) {
    const char* part = parts[level].c_str();
    if (::mkdirat(folder.get(), part, 0777) == 0) {
      if (over_budget(kEntryCost)) return Step::kStop;
    } else if (errno != EEXIST) {
      return failed();
    }
    Fd below(::openat(folder.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!below.valid()) return failed();
    folder = std::move(below);
  }
  return Step::kGo;
}

bool Extraction::unpack_file(zip_uint64_t index, const zip_stat_t& st, const std::string& name,
                             const Fd& folder, const std::string& leaf) {
  EntryStream in(where_.archive, index, st, where_.source && where_.source->authenticated());
  if (!in.opened()) {
    error(in.code(), "Cannot read the entry " + in_quotes(name) + ": " + in.text());
    return true;
  }
  Fd out = open_output(folder, name, leaf);
  if (!out.valid()) return true;
  const Step copied = copy(in, out.get(), name);
  bool written = copied == Step::kGo;
  if (written) keep_mtime(out.get(), st);
  if (written && !out.close()) {
    error(ZIP_ER_WRITE, cannot_write(name, std::strerror(errno)));
    written = false;
  }
  // A half-written file is worse than none.
  if (!written) ::unlinkat(folder.get(), leaf.c_str(), 0);
  return copied != Step::kStop;
}

// The file leaf in folder, emptied for the entry name; not valid when it is refused or cannot
// be written, which has been told.
Fd Extraction::open_output(const Fd& folder, const std::string& name, const std::string& leaf) {
  // Not truncated yet: the file found there may be the archive being read.
  Fd out(::openat(folder.get(), leaf.c_str(),
                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  struct stat out_stat {};
  if (!out.valid() || ::fstat(out.get(), &out_stat) != 0) {
    error(ZIP_ER_WRITE, cannot_write(name, std::strerror(errno)));
    return Fd();
  }
  const struct ::stat* archive_stat = where_.archive_stat;
  if (archive_stat && out_stat.st_dev == archive_stat->st_dev &&
      out_stat.st_ino == archive_stat->st_ino) {
    error(ZIP_ER_INVAL,
          "Refused the entry " + in_quotes(name) + ": it would overwrite the archive being read");
    return Fd();
  }
  if (!S_ISREG(out_stat.st_mode) || ::ftruncate(out.get(), 0) != 0) {
    error(ZIP_ER_WRITE,
          cannot_write(name, S_ISREG(out_stat.st_mode) ? std::strerror(errno) : "not a file"));
    return Fd();
  }
  return out;
}

// The entry's data into out: kGo when all of it is written, kSkip when it is damaged or
// cannot be written, kStop when it goes over the budget.
Step Extraction::copy(EntryStream& in, int out, const std::string& name) {
  if (over_budget(kEntryCost)) return Step::kStop;
  for (;;) {
    const zip_int64_t n = in.read(buffer_.data(), buffer_.size());
    if (n == 0) return Step::kGo;
    if (n < 0) {
      error(in.code(), "Damaged entry " + in_quotes(name) + ": " + in.text());
      return Step::kSkip;
    }
    if (over_budget(static_cast<std::uint64_t>(n))) return Step::kStop;
    if (!write_full(out, buffer_.data(), static_cast<size_t>(n))) {
      error(ZIP_ER_WRITE, cannot_write(name, std::strerror(errno)));
      return Step::kSkip;
    }
  }
}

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
  Extraction extraction({archive, archive_stat, source, archive_name, ExtractDirectory},
                        max_extract_bytes,
                        [this](int code, const std::string& text) { raise(code, text); });
  if (!extraction.open_folder()) return;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count && !extraction.source_failed(); ++i) {
    if (!extraction.unpack(static_cast<zip_uint64_t>(i))) return;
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
