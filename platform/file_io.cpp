#include "platform/file_io.hpp"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace brightloom {

namespace {

namespace fs = std::filesystem;

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// Eight hex digits that differ between processes and calls; O_EXCL settles any clash.
std::string random_tag() {
  thread_local std::mt19937 gen{std::random_device{}()};
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(gen()));
  return tag;
}

}  // namespace

Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Fd::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Fd::close() noexcept {
  const int fd = std::exchange(fd_, -1);
  return fd < 0 || ::close(fd) == 0;
}

namespace {

// Writes at offset, or at the file's position when there is none.
bool write_loop(int fd, const void* buf, std::size_t size, const std::uint64_t* offset) {
  auto p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = offset
                          ? ::pwrite(fd, p + done, size - done, static_cast<off_t>(*offset + done))
                          : ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Fills buf from the file as far as it goes; at offset when one is given, else at the file's
// position.
ssize_t read_loop(int fd, void* buf, std::size_t size, const std::uint64_t* offset) {
  auto p = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = offset
                          ? ::pread(fd, p + done, size - done, static_cast<off_t>(*offset + done))
                          : ::read(fd, p + done, size - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

bool write_full(int fd, const void* buf, std::size_t size) {
  return write_loop(fd, buf, size, nullptr);
}

bool pwrite_full(int fd, const void* buf, std::size_t size, std::uint64_t offset) {
  return write_loop(fd, buf, size, &offset);
}

ssize_t read_full(int fd, void* buf, std::size_t size) {
  return read_loop(fd, buf, size, nullptr);
}

ssize_t pread_full(int fd, void* buf, std::size_t size, std::uint64_t offset) {
  return read_loop(fd, buf, size, &offset);
}

AtomicFile::~AtomicFile() {
  fd_.reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::error_code AtomicFile::open(std::optional<mode_t> mode) {
  const fs::path target(target_);
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        (folder / ("." + target.filename().string() + "." + random_tag() + ".part")).string();
    Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666)));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return last_error();
    }
    temp_ = name;
    fd_ = std::move(fd);
    // Creation filtered the mode through the umask; an exact mode is asked for.
    if (mode && ::fchmod(fd_.get(), *mode) != 0) return last_error();
    return {};
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code AtomicFile::write(const void* data, std::size_t size) {
  if (!write_full(fd_.get(), data, size)) return last_error();
  return {};
}

std::error_code AtomicFile::commit() {
  if (::fsync(fd_.get()) != 0 || !fd_.close()) return last_error();
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return last_error();
  temp_.clear();
  // Make the rename itself durable; a failure here no longer loses data.
  const fs::path folder = fs::path(target_).parent_path();
  const Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

bool lies_inside(const std::string& path, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
  if (ec) return false;
  const fs::path target = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  const auto [root_end, ignored] =
      std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  return root_end == root.end() && target != root;
}

std::error_code read_all(const std::string& path, std::string& content) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read_full(fd.get(), buffer, sizeof buffer);
    if (n < 0) return last_error();
    out.append(buffer, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < sizeof buffer) break;
  }
  content = std::move(out);
  return {};
}

std::error_code write_all_atomically(const std::string& path, std::string_view content,
                                     std::optional<mode_t> mode) {
  AtomicFile file(path);
  if (auto ec = file.open(mode)) return ec;
  if (auto ec = file.write(content.data(), content.size())) return ec;
  return file.commit();
}

}  // namespace brightloom

namespace brightloom {

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Fd open_regular_file(const std::string& path) {
  if (!is_regular_file(path)) return Fd();
  // Checked again on the descriptor: the name may have changed since the look.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Fd();
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::error_code copy_to_new_file(int source, const std::string& target) {
  const fs::path path(target);
  const std::string folder = path.parent_path().empty() ? "." : path.parent_path().string();
  // Written unnamed where the file system allows it, so that a crash leaves nothing behind, and
  // named only when complete: link() never replaces an existing name.
  Fd out(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  std::string part;
  if (!out.valid()) {
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
      part = folder + "/." + path.filename().string() + "." + random_tag() + ".part";
      out = Fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!out.valid() && errno != EEXIST) return last_error();
    }
    if (!out.valid()) return std::make_error_code(std::errc::file_exists);
  }
  const auto fail = [&part]() {
    const std::error_code ec = last_error();
    if (!part.empty()) ::unlink(part.c_str());
    return ec;
  };
  std::vector<char> buffer(1 << 20);
  for (std::uint64_t offset = 0;;) {
    const ssize_t n = pread_full(source, buffer.data(), buffer.size(), offset);
    if (n < 0 || !write_full(out.get(), buffer.data(), static_cast<std::size_t>(n))) return fail();
    offset += static_cast<std::uint64_t>(n);
    if (static_cast<std::size_t>(n) < buffer.size()) break;
  }
  if (::fsync(out.get()) != 0) return fail();
  int linked = 0;
  if (part.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(out.get());
    linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
  } else {
    linked = ::link(part.c_str(), target.c_str());
  }
  if (linked != 0) return fail();
  if (!part.empty()) ::unlink(part.c_str());
  if (!out.close()) return last_error();
  return {};
}

}  // namespace brightloom
