#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace brightloom {

// An owned file descriptor, closed once.
class Fd {
 public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept;
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor to a new owner.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() noexcept;
  // close() can report a failed write-back; the caller must hear of it (errno tells why).
  bool close() noexcept;
  // flock(2) of the open file (LOCK_SH or LOCK_EX, with LOCK_NB not to wait), tried again after
  // a signal; false with errno telling why (EWOULDBLOCK: another holder has it).
  bool lock(int operation) const;

 private:
  int fd_;
};

// "<what> \"<path>\": <reason>": a failed file operation, told with the file it concerns.
std::string file_failure_text(const char* what, const std::string& path, std::error_code error);

// Writes all of buf, retrying after signals; false on any write error (errno tells why).
bool write_full(int fd, const void* buf, std::size_t size);
// The same at offset, leaving the file's position alone.
bool pwrite_full(int fd, const void* buf, std::size_t size, std::uint64_t offset);
// Fills buf as far as the file allows: a short count means end of file. -1 on error.
ssize_t read_full(int fd, void* buf, std::size_t size);
// The same at offset, leaving the file's position alone.
ssize_t pread_full(int fd, void* buf, std::size_t size, std::uint64_t offset);

// New content for a file: written to a fresh file beside the target, which it replaces only
// once the content is complete and on disk. Left without commit(), the target is untouched
// and the fresh file is gone. The fresh file has no name until commit() (O_TMPFILE), so that a
// crash leaves nothing behind; where the file system cannot do that it is a hidden named file,
// and such a leftover is removed when the same target is written next. A target that is a link
// is written through: the file it leads to is replaced and the link stays. An existing target
// keeps its mode and, where the process may give it, its owner.
class AtomicFile {
 public:
  explicit AtomicFile(std::string target) : target_(std::move(target)) {}
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // A new target gets mode, else the usual mode of a new file (0666 less the umask). A device,
  // pipe or socket in the target's place is refused here, a folder by commit().
  std::error_code open(std::optional<mode_t> mode = std::nullopt);
  int fd() const { return fd_.get(); }
  std::error_code write(const void* data, std::size_t size);
  // fsync of the file, the name given and renamed over the target, fsync of the folder.
  std::error_code commit();

 private:
  std::string target_;
  Fd folder_;         // the folder of the file replaced, after links
  std::string leaf_;  // that file's name in it
  std::string temp_;  // the fresh file's name in folder_ while it has one
  Fd fd_;
  mode_t mode_ = 0;
  bool unnamed_ = false;
};

// True when path, with the links on it that exist resolved, lies below folder (and is not
// folder itself).
bool lies_inside(const std::string& path, const std::string& folder);

std::error_code read_all(const std::string& path, std::string& content);
std::error_code write_all_atomically(const std::string& path, std::string_view content,
                                     std::optional<mode_t> mode = std::nullopt);

// Whether path, links followed, is a regular file. Asks without opening, so a FIFO or a device
// never blocks the caller.
bool is_regular_file(const std::string& path);

// path opened for reading when it is a regular file (links followed); else an invalid Fd. The
// open does not wait on a FIFO, and the type is checked on what was opened.
Fd open_regular_file(const std::string& path);

// Copies the file open at source into a new file named target. Never replaces anything: an
// existing target gives file_exists and stays as it was; a failed copy leaves no target.
std::error_code copy_to_new_file(int source, const std::string& target);

}  // namespace brightloom
