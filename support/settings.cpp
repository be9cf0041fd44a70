#include "support/settings.hpp"

#include <cstdlib>
#include <fstream>

#include "support/paths.hpp"

namespace brightloom {

namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

void read_settings_file(const std::string& file, PackagePasswords& passwords) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const auto t = trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    const auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    const auto key = trim(t.substr(0, eq));
    const auto value = trim(t.substr(eq + 1));
    if (key == "editable_password") passwords.editable = value;
    if (key == "published_password") passwords.published = value;
  }
}

std::string user_settings_file() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.config";
  } else {
    return {};
  }
  return base + "/brightloom/" + kSettingsFileName;
}

PackagePasswords load_package_passwords() {
  // The values themselves ship in the settings file beside the programs.
  PackagePasswords p;
  read_settings_file(program_folder() + "/" + kSettingsFileName, p);
  if (const auto user = user_settings_file(); !user.empty()) read_settings_file(user, p);
  return p;
}

}  // namespace brightloom
