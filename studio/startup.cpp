#include "studio/startup.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/asking.hpp"
#include "support/associate_extension.hpp"
#include "support/command_line.hpp"
#include "support/paths.hpp"

namespace brightloom {

std::string startup_file;

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::try_lock() {
  if (fd_ >= 0) return true;
  error_ = 0;
  const int fd = ::open(lock_file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) error_ = errno;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

std::string instance_lock_file() {
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r == '/') {
    return std::string(r) + "/brightloom-studio.lock";
  }
  return get_temp_path() + "brightloom-studio-" + std::to_string(::getuid()) + ".lock";
}

bool claim_single_instance(InstanceLock& lock) {
  if (lock.try_lock()) return true;
  if (lock.error() != 0) {
    // No lock means no way to tell whether another instance runs; saying it does would send
    // the user looking for a program that is not there.
    asker().message("Cannot create the lock file \"" + lock.lock_file() +
                        "\" that keeps Vantora to one instance: " + std::strerror(lock.error()),
                    Buttons::kOk, Icon::kCritical);
    return false;
  }
  asker().message("Vantora is Already running!");
  return false;
}

bool check_file_type(const std::string& own_path) {
  if (registered_open_command(kEditableTypeName).find(own_path) != std::string::npos) {
    return false;
  }
  associate_extension(kEditableExtension, own_path, kEditableTypeName);
  return true;
}

void take_command_line(const std::string& args) {
  if (!args.empty()) startup_file = path_from_command_line(args);
}

bool run_startup_step(InstanceLock& lock, const std::string& own_path, const std::string& args) {
  if (!claim_single_instance(lock)) return false;
  check_file_type(own_path);
  take_command_line(args);
  return true;
}

}  // namespace brightloom
