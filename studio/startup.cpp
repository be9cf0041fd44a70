/*
 * Runs the start-up checks that come before the main frame: a per-user lock that allows one
 * instance, the presence of the package passwords, registration of the editable file type, and the
 * start-up file from the command line. run_startup_step runs the lock, the registration and the
 * command line in that order. It stops only when the lock cannot be claimed; the registration's
 * result does not change the outcome.
 */
#include "studio/startup.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/asking.hpp"
#include "support/associate_extension.hpp"
#include "support/command_line.hpp"
#include "support/paths.hpp"

namespace brightloom {

std::string startup_file;

InstanceLock::InstanceLock(std::vector<std::string> lock_files)
    : lock_files_(std::move(lock_files)) {}

bool InstanceLock::try_lock() {
  // A lock already held returns true at once and opens no file again.
  if (!held_.empty()) return true;
  // Clears the results of any earlier failed attempt.
  failures_.clear();
  held_elsewhere_ = false;
  std::vector<Fd> held;
  for (const std::string& file : lock_files_) {
    // The file is created with mode 0600 for the user alone. O_NOFOLLOW refuses a symbolic link as
    // the last path part, and O_CLOEXEC keeps child programs from inheriting the descriptor.
    Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      failures_.emplace_back(file, errno);
      continue;
    }
    // LOCK_NB makes a lock held by another process fail at once with EWOULDBLOCK instead of
    // waiting.
    if (!fd.lock(LOCK_EX | LOCK_NB)) {
      if (errno == EWOULDBLOCK) {
        held_elsewhere_ = true;
        // One file held by another process is enough to report a running instance, whatever
        // happens with the rest.
        return false;
      }
      failures_.emplace_back(file, errno);
      continue;
    }
    held.push_back(std::move(fd));
  }
  if (held.empty()) return false;
  held_ = std::move(held);
  // Once any file is held, failures on the other files no longer count.
  failures_.clear();
  return true;
}

std::vector<std::string> instance_lock_files() {
  std::vector<std::string> files;
  // The runtime folder has no default of its own.
  if (const std::string runtime = xdg_folder("XDG_RUNTIME_DIR", nullptr); !runtime.empty()) {
    files.push_back(runtime + "/brightloom-studio.lock");
  }
  // The user id in the name keeps users who share the temp folder from blocking each other.
  files.push_back(get_temp_path() + "brightloom-studio-" + std::to_string(::getuid()) + ".lock");
  return files;
}

bool claim_single_instance(InstanceLock& lock) {
  if (lock.try_lock()) return true;
  if (!lock.held_elsewhere()) {
    // No lock means no way to tell whether another instance runs; saying it does would send
    // the user looking for a program that is not there.
    std::string text = "Vantora keeps to one instance with a lock file, and none could be made:";
    for (const auto& [file, error] : lock.failures()) {
      text += "\r\n\"" + file + "\": " + std::strerror(error);
    }
    asker().message(text, Buttons::kOk, Icon::kCritical);
    return false;
  }
  asker().message("Vantora is Already running!");
  return false;
}

bool check_passwords(const PackagePasswords& passwords, bool editor) {
  std::vector<std::string> missing;
  if (passwords.editable.empty()) missing.emplace_back(kEditablePasswordKey);
  // The editable password is always needed.
  if (editor && passwords.published.empty()) missing.emplace_back(kPublishedPasswordKey);
  if (missing.empty()) return true;
  asker().message(missing_passwords_text(missing), Buttons::kOk, Icon::kCritical);
  return false;
}

bool check_file_type(const std::string& own_path) {
  // This is a substring test, so any registered command that contains own_path counts as already
  // registered.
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
