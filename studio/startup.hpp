#pragma once

#include <string>
#include <utility>

namespace brightloom {

// The start-up package path: set from the command line and by every open of the editor
// window; the main frame reads it once while it loads.
extern std::string startup_file;

inline constexpr const char* kEditableTypeName = "BrightloomEditable";
inline constexpr const char* kEditableExtension = "qmf";

// A per-user lock held for the life of the process. The kernel drops it when the process
// ends, however it ends, so no stale lock is left behind.
class InstanceLock {
 public:
  explicit InstanceLock(std::string lock_file) : lock_file_(std::move(lock_file)) {}
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this lock now holds the file; false while another holder has it, or when the
  // file cannot be created or locked at all (then error() is the system's error number).
  bool try_lock();
  int error() const { return error_; }
  const std::string& lock_file() const { return lock_file_; }

 private:
  std::string lock_file_;
  int fd_ = -1;
  int error_ = 0;
};

// In $XDG_RUNTIME_DIR, else in the temp path with the user's id in its name.
std::string instance_lock_file();

// Single instance: false, after "Vantora is Already running!", when another instance holds
// the lock; false, after a message naming the lock file and the reason, when there is no lock
// to be had.
bool claim_single_instance(InstanceLock& lock);

// Registers the editable package type with own_path unless the registered open command
// already names it (case-sensitive). True when it registered.
bool check_file_type(const std::string& own_path);

// A non-empty command line becomes startup_file, a double quote anywhere dropping its first
// and last characters.
void take_command_line(const std::string& args);

// The whole step up to the main frame; false when the program must end at once.
bool run_startup_step(InstanceLock& lock, const std::string& own_path, const std::string& args);

}  // namespace brightloom
