#include "platform/folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.hpp"

namespace brightloom {

namespace {

// One folder being emptied: its entries, listed whole before anything is deleted.
struct Level {
  Fd fd;  // closed to spare descriptors; reopened through ".." on the way back
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;                                   // in its parent
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder (never a link)
  std::size_t next = 0;
  bool failed = false;
};

// "<what> (<why>)": what could not be done to a folder and the system's reason.
std::string with_reason(const char* what, int error) {
  return std::string(what) + " (" + std::strerror(error) + ")";
}

// Descriptors kept open below the top of the walk; a deeper tree reopens its parents via "..".
constexpr std::size_t kOpenLevels = 16;

// Whether the folder open as fd is where another file system is mounted: another device than
// the tree's, or the root of a mount of the same device (a bind mount).
bool is_mount_point(int fd, dev_t tree_dev, dev_t dev) {
  if (dev != tree_dev) return true;
  struct statx stx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &stx) != 0) return false;
  return (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Opens name inside parent without following a link, makes it ours to empty and lists it.
// A folder on another file system than tree_dev's is left as it is, unopened.
bool open_level(int parent, dev_t tree_dev, Level& level) {
  level.fd =
      Fd(::openat(parent, level.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!level.fd.valid()) return false;
  struct stat st {};
  if (::fstat(level.fd.get(), &st) != 0 || is_mount_point(level.fd.get(), tree_dev, st.st_dev)) {
    level.fd.reset();
    return false;
  }
  level.dev = st.st_dev;
  level.ino = st.st_ino;
  // A read-only folder keeps its entries: make it writable before deleting them.
  if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(level.fd.get(), (st.st_mode & 07777) | S_IRWXU);

  Fd list_fd(::fcntl(level.fd.get(), F_DUPFD_CLOEXEC, 0));
  DIR* dir = list_fd.valid() ? ::fdopendir(list_fd.get()) : nullptr;
  if (!dir) {
    level.fd.reset();
    return false;
  }
  list_fd.release();  // the listing's now
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat est {};
      is_folder = ::fstatat(level.fd.get(), name.c_str(), &est, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISDIR(est.st_mode);
    }
    level.entries.emplace_back(name, is_folder);
    errno = 0;
  }
  const bool listed = errno == 0;
  ::closedir(dir);
  if (!listed) level.fd.reset();
  return listed;
}

}  // namespace

std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void delete_folder(std::string path) {
  // Works by descriptor, one name at a time: no link is followed at any level, the folder
  // itself included, and a tree deeper than any path can name is removed all the same.
  path = without_trailing_slash(std::move(path));
  if (path.empty() || path == "/") return;
  const std::size_t slash = path.rfind('/');
  const std::string parent_path =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  // Only named through, never listed: search rights are enough.
  const Fd top_parent(::open(parent_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat parent_st {};
  if (!top_parent.valid() || ::fstat(top_parent.get(), &parent_st) != 0) return;

  // The whole walk stays on the file system the folder's parent is on, as `rm
  // --one-file-system` does: what is mounted inside the tree is someone else's.
  std::vector<Level> levels(1);
  levels[0].name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!open_level(top_parent.get(), parent_st.st_dev, levels[0])) return;
  const dev_t tree_dev = levels[0].dev;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (!level.failed && level.next < level.entries.size()) {
      const auto& [name, is_folder] = level.entries[level.next++];
      if (!is_folder) {
        // A link is removed as a link; nothing needs the file's own mode on this system.
        if (::unlinkat(level.fd.get(), name.c_str(), 0) != 0) level.failed = true;
        continue;
      }
      Level below;
      below.name = name;
      // A subfolder that cannot be opened or listed, or is a mount point, fails alone; this
      // level goes on and then fails to remove its own folder.
      if (!open_level(level.fd.get(), tree_dev, below)) continue;
      if (levels.size() >= kOpenLevels) levels[levels.size() - kOpenLevels].fd.reset();
      levels.push_back(std::move(below));
      continue;
    }

    // This level is done: remove its folder from its parent.
    Level done = std::move(levels.back());
    levels.pop_back();
    int parent = top_parent.get();
    if (!levels.empty()) {
      Level& up = levels.back();
      if (!up.fd.valid()) {
        up.fd = Fd(::openat(done.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!up.fd.valid() || ::fstat(up.fd.get(), &st) != 0 || st.st_dev != up.dev ||
            st.st_ino != up.ino) {
          return;  // the tree moved under us: stop rather than delete somewhere else
        }
      }
      parent = up.fd.get();
    }
    done.fd.reset();
    if (!done.failed) ::unlinkat(parent, done.name.c_str(), AT_REMOVEDIR);
  }
}

FolderFault private_folder_fault(const std::string& folder) {
  // A trailing "/" would make the system follow a link in the last place.
  const std::string path = without_trailing_slash(folder);
  if (path.empty() || path.front() != '/') {
    return {folder.empty() ? "(none)" : folder,
            "is no absolute path: neither TMPDIR nor the system names a temp folder"};
  }
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  const int made_error = errno;
  if (made_error != EEXIST) {
    // The folder could not be made: what is wrong lies with the folder it was to be made in.
    const std::string parent = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
    switch (made_error) {
      case ENOENT:
        return {parent, "does not exist"};
      case ENOTDIR:
        return {parent, "is not a folder"};
      case EACCES:
      case EPERM:
      case EROFS:
        return {parent, with_reason("cannot be written", made_error)};
      default:
        return {path, with_reason("cannot be created", made_error)};
    }
  }
  // The temp folder is shared: an existing folder must be ours and no link, or another user
  // could watch or swap what we unpack there.
  // O_PATH opens even a folder without rights; its mode is then changed through the descriptor,
  // so what was checked is what is changed.
  const Fd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    return {path, with_reason("cannot be opened", errno)};
  }
  if (S_ISLNK(st.st_mode)) return {path, "is a link, not a folder of its own"};
  if (!S_ISDIR(st.st_mode)) return {path, "is not a folder"};
  if (st.st_uid != ::geteuid()) return {path, "belongs to another user"};
  const std::string by_fd = "/proc/self/fd/" + std::to_string(fd.get());
  if ((st.st_mode & 07777) != 0700 && ::chmod(by_fd.c_str(), 0700) != 0) {
    return {path, with_reason("cannot be made private", errno)};
  }
  return {};
}

bool make_private_folder(const std::string& folder) {
  return !private_folder_fault(folder).found();
}

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept {
  if (this != &other) {
    lock_ = std::move(other.lock_);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void WorkFolder::remove() {
  // Deleted while still held: nobody's clean-up takes it half way.
  if (!path_.empty()) delete_folder(path_);
  release();
}

void WorkFolder::release() {
  lock_.reset();
  path_.clear();
}

namespace {

// The base folder, opened for a clean-up when it is this user's own folder and no link.
Fd open_own_base(const std::string& base_path) {
  // Without a temp folder the name would be taken in the current folder: nothing of ours.
  if (base_path.empty() || base_path.front() != '/') return Fd();
  Fd fd(::open(base_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) return Fd();
  return fd;
}

// Removes the folders below the base (held open as base) that nobody holds; true when some
// folder is still held. Links and files are no work folders and stay.
bool remove_unheld(int base, const std::string& base_path) {
  std::vector<std::string> names;
  {
    Fd list_fd(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    DIR* dir = list_fd.valid() ? ::fdopendir(list_fd.get()) : nullptr;
    if (!dir) return true;  // unknown: keep everything
    list_fd.release();
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  bool held = false;
  for (const std::string& name : names) {
    const Fd folder(::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) continue;
    if (!folder.lock(LOCK_EX | LOCK_NB)) {
      held = true;
      continue;
    }
    delete_folder(base_path + "/" + name);
  }
  return held;
}

}  // namespace

WorkFolder make_held_folder(const std::string& base_folder,
                            const std::function<std::string()>& fresh_name, FolderFault* fault) {
  FolderFault none;
  FolderFault& found = fault ? *fault : none;
  const std::string base_path = without_trailing_slash(base_folder);
  // A clean-up may remove an unheld base between its check and the making: then again.
  for (int round = 0; round < 3; ++round) {
    found = private_folder_fault(base_folder);
    if (found.found()) return {};
    const Fd base(::open(base_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!base.valid()) {
      found = {base_path, with_reason("cannot be opened", errno)};
      return {};
    }
    // Made and locked under a shared lock on the base: a clean-up takes the base whole, so it
    // never sees a new folder before its lock.
    if (!base.lock(LOCK_SH)) {
      found = {base_path, with_reason("cannot be locked", errno)};
      return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = fresh_name();
      if (::mkdirat(base.get(), name.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        if (errno == ENOENT) break;  // the base went meanwhile
        found = {base_path, with_reason("cannot be written", errno)};
        return {};
      }
      Fd lock(::openat(base.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!lock.valid() || !lock.lock(LOCK_EX | LOCK_NB)) {
        found = {base_folder + name, with_reason("cannot be locked", errno)};
        ::unlinkat(base.get(), name.c_str(), AT_REMOVEDIR);
        return {};
      }
      WorkFolder folder;
      folder.path_ = base_folder + name;
      folder.lock_ = std::move(lock);
      return folder;
    }
  }
  found = {base_path, "gave no fresh folder name"};
  return {};
}

void remove_unheld_work_folders(const std::string& base_folder) {
  const std::string base_path = without_trailing_slash(base_folder);
  const Fd base = open_own_base(base_path);
  // A folder being made right now holds the base shared: leave the clean-up to a later start.
  if (!base.valid() || !base.lock(LOCK_EX | LOCK_NB)) return;
  remove_unheld(base.get(), base_path);
}

void remove_base_folder_unless_held(const std::string& base_folder) {
  const std::string base_path = without_trailing_slash(base_folder);
  const Fd base = open_own_base(base_path);
  if (!base.valid() || !base.lock(LOCK_EX | LOCK_NB)) return;
  if (!remove_unheld(base.get(), base_path)) delete_folder(base_path);
}

}  // namespace brightloom
