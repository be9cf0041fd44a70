/*
 * Reads the plain "key = value" settings files and writes the password one. Each load_ function
 * walks settings_files() in order, which is the file beside the programs and then the user's own,
 * and hands each file to the read_settings_file overload for its struct. Each overload parses
 * lines through read_lines and assigns only the keys it knows, so a key in a later file overrides
 * the same key from an earlier one and leaves the rest. write_settings_file writes only values
 * that this same parsing reads back unchanged.
 */
#include "support/settings.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file_io.hpp"
#include "support/paths.hpp"

namespace brightloom {

namespace {

// Strips spaces, tabs and the carriage return of CRLF files from both ends, so "  a b \r" gives "a
// b"; a line of nothing but blanks gives an empty string.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Calls take(key, value) for every "key = value" line of file.
void read_lines(const std::string& file,
                const std::function<void(const std::string&, const std::string&)>& take) {
  // A missing or unreadable file fails the stream, so getline returns false at once and take is
  // never called.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const auto t = trim(line);
    // Blank lines and lines whose first non-blank character is '#' or ';' are comments.
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    const auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    // Splits at the first '=' only, so "editable_password = a=b" gives the value "a=b". "key ="
    // passes an empty value, which still overwrites.
    take(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
  }
}

// Compares case-insensitively, so "OFF" gives false. Any other word gives nullopt, and the caller
// then keeps its current value.
std::optional<bool> switch_value(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (value == "on" || value == "true" || value == "yes" || value == "1") return true;
  if (value == "off" || value == "false" || value == "no" || value == "0") return false;
  return std::nullopt;
}

// The file beside the programs, then the user's own.
template <typename Settings>
void read_both_files(Settings& settings) {
  // Each file is read over the values the earlier files left, so the user's file wins only for the
  // keys it names.
  for (const std::string& file : settings_files()) read_settings_file(file, settings);
}

}  // namespace

void read_settings_file(const std::string& file, PackagePasswords& passwords) {
  read_lines(file, [&](const std::string& key, const std::string& value) {
    // Within one file, a repeated key takes the value of its last line.
    if (key == kEditablePasswordKey) passwords.editable = value;
    if (key == kPublishedPasswordKey) passwords.published = value;
  });
}

void read_settings_file(const std::string& file, FlashSettings& settings) {
  read_lines(file, [&](const std::string& key, const std::string& value) {
    if (key != "flash_webgl") return;
    // An unrecognised value such as "maybe" leaves webgl as it was.
    if (const auto on = switch_value(value)) settings.webgl = *on;
  });
}

std::error_code write_settings_file(const std::string& file, const PackagePasswords& passwords) {
  std::string text;
  // Key text paired with a pointer to the member, so one loop writes both passwords in a fixed
  // order.
  for (const auto& [key, value] : {std::pair{"editable_password", &passwords.editable},
                                   std::pair{"published_password", &passwords.published}}) {
    // An empty password writes no line, and reading the file back then leaves that field at its
    // default empty value.
    if (value->empty()) continue;
    // Refuses a value that trim would change, or that a line break would split. For example, " pw"
    // gives invalid_argument, and nothing is written for either password.
    if (trim(*value) != *value || value->find_first_of("\r\n") != std::string::npos) {
      return std::make_error_code(std::errc::invalid_argument);
    }
    text += std::string(key) + " = " + *value + "\n";
  }
  // The file is created with owner-only access, 0600. With both passwords empty, an empty file is
  // written.
  return write_all_atomically(file, text, 0600);
}

std::string user_settings_file() {
  const std::string base = xdg_folder("XDG_CONFIG_HOME", ".config");
  // Empty when no config folder is known, and settings_files then leaves the user's file out.
  return base.empty() ? std::string() : base + "/brightloom/" + kSettingsFileName;
}

std::vector<std::string> settings_files() {
  // The file beside the programs is always listed first.
  std::vector<std::string> files = {program_folder() + "/" + kSettingsFileName};
  if (auto user = user_settings_file(); !user.empty()) files.push_back(std::move(user));
  return files;
}

std::string missing_passwords_text(const std::vector<std::string>& keys) {
  std::string names;
  // Joins the keys with ", ": {"a", "b"} gives "a, b".
  for (const std::string& key : keys) names += (names.empty() ? "" : ", ") + key;
  // Adds "s" only for two or more keys. The text uses CRLF line breaks.
  std::string text = "No settings file gives the package password" +
                     std::string(keys.size() > 1 ? "s" : "") + " (" + names +
                     "), so no creative can be opened or written.\r\n\r\nLooked for:";
  for (const std::string& file : settings_files()) text += "\r\n" + file;
  return text;
}

PackagePasswords load_package_passwords() {
  // The values themselves ship in the settings file beside the programs.
  PackagePasswords p;
  // Fields that no file names stay empty strings.
  read_both_files(p);
  return p;
}

FlashSettings load_flash_settings() {
  FlashSettings settings;
  read_both_files(settings);
  return settings;
}

}  // namespace brightloom
