#pragma once

#include <string>

// The folder layer beneath: without_trailing_slash, delete_folder, private folders.
#include "platform/folders.hpp"

namespace brightloom {

// The text after the last "\" or "/" of path; a path whose only separator is its first
// character comes back unchanged.
std::string file_name_of_path(const std::string& path);

// $TMPDIR, else the system temp folder, always ending in "/"; empty when neither is usable.
std::string get_temp_path();

// The user's home folder: $HOME when it is an absolute path, else the home of the user's
// account; empty when neither is known.
std::string home_folder();

// A folder of the XDG base directory rule: $variable when it is an absolute path, else
// below_home inside the home folder (none when below_home is null); empty when neither is known.
std::string xdg_folder(const char* variable, const char* below_home);

// Full path of the running program, and its folder without trailing "/".
std::string program_path();
std::string program_folder();

}  // namespace brightloom
