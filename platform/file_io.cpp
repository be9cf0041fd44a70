#include "platform/file_io.hpp"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

bool Fd::lock(int operation) const {
  while (::flock(fd_, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::string file_failure_text(const char* what, const std::string& path, std::error_code error) {
  return std::string(what) + " \"" + path + "\": " + error.message();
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

namespace {

constexpr const char* kTempSuffix = ".part";
constexpr std::size_t kTagLength = 8;
// Keeps ".<name>.<tag>.part" within a file name's 255 bytes.
constexpr std::size_t kMaxLeafInTemp = 200;

std::string temp_prefix(const std::string& leaf) {
  return "." + leaf.substr(0, kMaxLeafInTemp) + ".";
}

bool is_temp_of(const std::string& name, const std::string& prefix) {
  const std::size_t suffix = std::char_traits<char>::length(kTempSuffix);
  if (name.size() != prefix.size() + kTagLength + suffix || !name.starts_with(prefix) ||
      !name.ends_with(kTempSuffix)) {
    return false;
  }
  return std::all_of(name.begin() + static_cast<long>(prefix.size()),
                     name.end() - static_cast<long>(suffix),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Follows links from path to the file they end at, which need not exist yet.
std::error_code resolve_links(std::string& path) {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? std::error_code{} : last_error();
    if (!S_ISLNK(st.st_mode)) return {};
    if (hops == 40) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return last_error();
    link.resize(static_cast<std::size_t>(n));
    const fs::path leads_to(link);
    path = leads_to.is_absolute() ? link : (fs::path(path).parent_path() / leads_to).string();
  }
}

mode_t current_umask() {
  std::string status;
  if (!read_all("/proc/self/status", status)) {
    const auto at = status.find("\nUmask:");
    if (at != std::string::npos) {
      return static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8) & 0777);
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Removes the named fresh files that earlier writes of leaf left in folder (a crash, or a file
// system without unnamed files). One that a running write holds locked is left alone.
void remove_leftovers(int folder, const std::string& leaf) {
  const int listing = ::dup(folder);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  ::rewinddir(dir);
  const std::string prefix = temp_prefix(leaf);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!is_temp_of(name, prefix)) continue;
    const Fd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {};
    if (!file.valid() || ::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        held.st_uid != ::geteuid() || !file.lock(LOCK_EX | LOCK_NB)) {
      continue;
    }
    // Only while the name still leads to the file locked.
    struct stat named {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
  ::closedir(dir);
}

// Gives the open file fd the name in folder; -1 with EEXIST when the name is taken.
int link_descriptor(int fd, int folder, const std::string& name) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  int linked = ::linkat(AT_FDCWD, proc.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
  // Without /proc, only a process that may read any folder links a descriptor itself.
  if (linked != 0 && errno == ENOENT)
    linked = ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
  return linked;
}

// Gives the open file a fresh name in folder; the name goes to name.
std::error_code link_fresh_name(int fd, int folder, const std::string& leaf, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = temp_prefix(leaf) + random_tag() + kTempSuffix;
    if (link_descriptor(fd, folder, candidate) == 0) {
      name = candidate;
      return {};
    }
    if (errno != EEXIST) return last_error();
  }
  return std::make_error_code(std::errc::file_exists);
}

// A fresh file in folder for new content of leaf, locked until it is in place (the clean-up of
// leftovers passes it by): unnamed where the file system allows it, so that a crash leaves
// nothing behind; else a hidden named one, whose name goes to temp.
std::error_code open_fresh_file(int folder, const std::string& leaf, mode_t mode, Fd& out,
                                std::string& temp) {
  Fd fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!fd.valid()) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return last_error();
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
      const std::string name = temp_prefix(leaf) + random_tag() + kTempSuffix;
      fd = Fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       mode));
      if (fd.valid()) temp = name;
      if (!fd.valid() && errno != EEXIST) return last_error();
    }
    if (!fd.valid()) return std::make_error_code(std::errc::file_exists);
  }
  if (!fd.lock(LOCK_EX)) {
    const std::error_code error = last_error();
    if (!temp.empty()) ::unlinkat(folder, temp.c_str(), 0);
    temp.clear();
    return error;
  }
  out = std::move(fd);
  return {};
}

}  // namespace

AtomicFile::~AtomicFile() {
  // An unnamed file goes with its descriptor.
  if (!temp_.empty()) ::unlinkat(folder_.get(), temp_.c_str(), 0);
  fd_.reset();
}

std::error_code AtomicFile::open(std::optional<mode_t> mode) {
  std::string path = target_;
  if (auto error = resolve_links(path)) return error;
  const fs::path resolved(path);
  leaf_ = resolved.filename().string();
  if (leaf_.empty() || leaf_ == "." || leaf_ == "..") {
    return std::make_error_code(std::errc::is_a_directory);
  }
  const std::string folder =
      resolved.parent_path().empty() ? std::string(".") : resolved.parent_path().string();
  folder_ = Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that may be written but not listed: no leftovers looked for, no fsync of it.
  if (!folder_.valid() && errno == EACCES) {
    folder_ = Fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  if (!folder_.valid()) return last_error();

  struct stat old {};
  const bool exists = ::fstatat(folder_.get(), leaf_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return last_error();
  // A folder there is refused by the rename, which never replaces one with a file.
  if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  mode_ = exists && S_ISREG(old.st_mode) ? (old.st_mode & 07777)
                                         : mode.value_or(0666 & ~current_umask());

  remove_leftovers(folder_.get(), leaf_);
  // Owner only while the content is written.
  Fd fd;
  if (auto error = open_fresh_file(folder_.get(), leaf_, 0600, fd, temp_)) return error;
  unnamed_ = temp_.empty();
  if (exists && S_ISREG(old.st_mode) && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Only a privileged process gives a file away; any process may keep the group it is in.
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] const int kept_owner =
          ::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid);
    }
  }
  fd_ = std::move(fd);
  return {};
}

std::error_code AtomicFile::write(const void* data, std::size_t size) {
  if (!write_full(fd_.get(), data, size)) return last_error();
  return {};
}

std::error_code AtomicFile::commit() {
  if (::fchmod(fd_.get(), mode_) != 0 || ::fsync(fd_.get()) != 0) return last_error();
  if (unnamed_) {
    // A target that does not exist takes the name at once; else the file gets a name of its own
    // first, left behind only by a crash before the rename and removed at the next write.
    if (link_descriptor(fd_.get(), folder_.get(), leaf_) == 0) {
      unnamed_ = false;
    } else if (auto error = link_fresh_name(fd_.get(), folder_.get(), leaf_, temp_)) {
      return error;
    }
  }
  if (!temp_.empty()) {
    if (::renameat(folder_.get(), temp_.c_str(), folder_.get(), leaf_.c_str()) != 0) {
      return last_error();
    }
    temp_.clear();
  }
  unnamed_ = false;
  // Make the new name durable; a failure here no longer loses data.
  ::fsync(folder_.get());
  fd_.reset();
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
  const std::string leaf = path.filename().string();
  const Fd folder(::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return last_error();
  Fd out;
  std::string temp;
  if (auto error = open_fresh_file(folder.get(), leaf, 0666, out, temp)) return error;
  const auto fail = [&] {
    const std::error_code error = last_error();
    if (!temp.empty()) ::unlinkat(folder.get(), temp.c_str(), 0);
    return error;
  };
  std::vector<char> buffer(1 << 20);
  for (std::uint64_t offset = 0;;) {
    const ssize_t n = pread_full(source, buffer.data(), buffer.size(), offset);
    if (n < 0 || !write_full(out.get(), buffer.data(), static_cast<std::size_t>(n))) return fail();
    offset += static_cast<std::uint64_t>(n);
    if (static_cast<std::size_t>(n) < buffer.size()) break;
  }
  if (::fsync(out.get()) != 0) return fail();
  // Named only when complete; a link never replaces a name that is taken.
  const int linked = temp.empty()
                         ? link_descriptor(out.get(), folder.get(), leaf)
                         : ::linkat(folder.get(), temp.c_str(), folder.get(), leaf.c_str(), 0);
  if (linked != 0) return fail();
  if (!temp.empty()) ::unlinkat(folder.get(), temp.c_str(), 0);
  ::fsync(folder.get());
  return {};
}

}  // namespace brightloom
