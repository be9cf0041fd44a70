#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.hpp"
#include "support/settings.hpp"

namespace brightloom {

// The start-up package path: set from the command line and by every open of the editor
// window; the main frame reads it once while it loads.
extern std::string startup_file;

inline constexpr const char* kEditableTypeName = "BrightloomEditable";
inline constexpr const char* kEditableExtension = "qmf";

// A per-user lock held for the life of the process, in every place of a list where it can be
// made: an instance that could use only some of the places still meets the others there. The
// kernel drops it when the process ends, however it ends, so no stale lock is left behind.
class InstanceLock {
 public:
  explicit InstanceLock(std::vector<std::string> lock_files);
  explicit InstanceLock(std::string lock_file)
      : InstanceLock(std::vector<std::string>{std::move(lock_file)}) {}
  ~InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this lock now holds at least one of the files and no other holder has any;
  // false while another holder has one, or when no file can be created or locked at all (then
  // failures() names each file with the system's error number).
  bool try_lock();
  bool held_elsewhere() const { return held_elsewhere_; }
  const std::vector<std::pair<std::string, int>>& failures() const { return failures_; }

 private:
  std::vector<std::string> lock_files_;
  std::vector<Fd> held_;
  std::vector<std::pair<std::string, int>> failures_;
  bool held_elsewhere_ = false;
};

// $XDG_RUNTIME_DIR's lock when the variable names a folder, then the one in the temp path with
// the user's id in its name: after su the runtime folder may be set but not the user's.
std::vector<std::string> instance_lock_files();

// Single instance: false, after "Vantora is Already running!", when another instance holds
// the lock; false, after a message naming each lock file and the reason, when there is no lock
// to be had anywhere.
bool claim_single_instance(InstanceLock& lock);

// True when the settings give every password the program needs (the published one only for
// the editor, which publishes); otherwise false after a message naming the settings files.
bool check_passwords(const PackagePasswords& passwords, bool editor);

// Registers the editable package type with own_path unless the registered open command
// already names it (case-sensitive). True when it registered.
bool check_file_type(const std::string& own_path);

// A non-empty command line becomes startup_file, without the double quotes it begins and ends
// with.
void take_command_line(const std::string& args);

// The whole step up to the main frame; false when the program must end at once.
bool run_startup_step(InstanceLock& lock, const std::string& own_path, const std::string& args);

}  // namespace brightloom
