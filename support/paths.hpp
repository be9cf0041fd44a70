#pragma once

#include <string>

namespace brightloom {

// The text after the last "\" or "/" of path; a path whose only separator is its first
// character comes back unchanged.
std::string file_name_of_path(const std::string& path);

// path without the "/" at its end ("/" itself stays).
std::string without_trailing_slash(std::string path);

// Removes path with everything below it, read-only entries included. Stops silently at the
// first failure of a level; links are removed as links, never followed.

void delete_folder(std::string path);

// $TMPDIR, else the system temp folder, always ending in "/"; empty when neither is usable.
std::string get_temp_path();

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

// Full path of the running program, and its folder without trailing "/".
std::string program_path();
std::string program_folder();

}  // namespace brightloom
