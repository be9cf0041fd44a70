#pragma once

#include <functional>
#include <string>

#include "platform/file_io.hpp"

namespace brightloom {

// Folders made and removed by descriptor, never following a link.

// path without the "/" at its end ("/" itself stays).
std::string without_trailing_slash(std::string path);

// Removes path with everything below it, read-only entries included. Stops silently at the
// first failure of a level; links are removed as links, never followed. Never leaves the file
// system path is on: a mount point inside the tree stays with what is mounted there, and so do
// the folders above it.
void delete_folder(std::string path);

// What keeps a folder from being used: the folder at fault (the one asked for, or the folder
// it was to be made in) and why, as words that follow its name ("does not exist").
struct FolderFault {
  std::string folder;
  std::string reason;
  bool found() const { return !folder.empty(); }
};

// Creates folder with mode 0700 unless it exists; no fault when it is there afterwards, is no
// link, belongs to this user and is private to them.
FolderFault private_folder_fault(const std::string& folder);

// The same, true when there is no fault.
bool make_private_folder(const std::string& folder);

// A work folder this process holds. The lock on the folder itself tells every other program
// that it is in use, and goes with the process however it ends: a folder nobody holds is a
// leftover. Letting go (release, destruction) keeps the folder; remove() deletes it.
class WorkFolder {
 public:
  WorkFolder() = default;
  WorkFolder(WorkFolder&&) noexcept = default;
  WorkFolder& operator=(WorkFolder&& other) noexcept;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // Without a trailing "/"; empty when none is held.
  const std::string& path() const { return path_; }
  bool held() const { return lock_.valid(); }
  // Deletes the folder with everything in it, then lets go.
  void remove();
  void release();

 private:
  friend WorkFolder make_held_folder(const std::string& base_folder,
                                     const std::function<std::string()>& fresh_name,
                                     FolderFault* fault);
  std::string path_;
  Fd lock_;
};

// Creates base_folder + a name from fresh_name, private to the user, exclusively (an existing
// name gets another one), and holds it. base_folder ends with "/" and is created when missing.
// Holds nothing when base_folder is not this user's private folder or no folder could be made;
// fault then says what is wrong and where.
WorkFolder make_held_folder(const std::string& base_folder,
                            const std::function<std::string()>& fresh_name,
                            FolderFault* fault = nullptr);

// Removes every folder directly below base_folder that no running program holds: the work
// folders of runs that crashed or were killed. Links and files are left alone; a folder being
// made at the same moment is waited for, never taken.
void remove_unheld_work_folders(const std::string& base_folder);

// Removes base_folder with everything in it when no running program holds a folder in it;
// otherwise only the folders nobody holds.
void remove_base_folder_unless_held(const std::string& base_folder);

}  // namespace brightloom
