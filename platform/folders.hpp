#pragma once

#include <string>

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

}  // namespace brightloom
