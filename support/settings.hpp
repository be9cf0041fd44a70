#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace brightloom {

// The two package passwords: from the settings file beside the programs, then the user's own
// file under $XDG_CONFIG_HOME. Never print or log them.
struct PackagePasswords {
  std::string editable;
  std::string published;
};

inline constexpr const char* kSettingsFileName = "brightloom.conf";

PackagePasswords load_package_passwords();

inline constexpr const char* kEditablePasswordKey = "editable_password";
inline constexpr const char* kPublishedPasswordKey = "published_password";

// The files the settings are read from, in order: beside the programs, then the user's own.
std::vector<std::string> settings_files();

// What a program says when no settings file gives the passwords it needs (keys: their names):
// the keys and every file it looked for.
std::string missing_passwords_text(const std::vector<std::string>& keys);

// Reads `editable_password = ...` and `published_password = ...` lines of one file over
// passwords; a missing or unreadable file changes nothing.
void read_settings_file(const std::string& file, PackagePasswords& passwords);

// Writes a settings file that read_settings_file reads back as given: a line for each password
// that is not empty, through the atomic file, a new file private to the user. A value the
// reader would not give back as it is (a line break, blanks at either end) is refused.
std::error_code write_settings_file(const std::string& file, const PackagePasswords& passwords);

// Settings of the Flash view. `flash_webgl = off` (or "false", "no", "0") keeps the runtime from
// drawing with WebGL, for a machine whose graphics driver misbehaves; "on" by default.
struct FlashSettings {
  bool webgl = true;
};

// From the same two files as the passwords.
FlashSettings load_flash_settings();

// Reads the `flash_...` lines of one file over settings; a missing file changes nothing, and so
// does a value that is none of on/off, true/false, yes/no, 1/0.
void read_settings_file(const std::string& file, FlashSettings& settings);

// $XDG_CONFIG_HOME/brightloom/brightloom.conf, or ~/.config/brightloom/brightloom.conf.
std::string user_settings_file();

}  // namespace brightloom
