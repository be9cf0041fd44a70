/*
 * Registers a file type with the freedesktop desktop under the user's data folder and reads the
 * registration back. The type name is the one key: mime_type_of, desktop_file_of and icon_name_of
 * derive every file name and id from it, so a second call for the same type overwrites the first
 * call's files instead of adding new ones. associate_extension writes a shared-mime-info package,
 * a desktop entry, a default-application line and an icon, and then runs the two database tools.
 * registered_open_command parses the Exec line written there, undoing the escapes that
 * quote_exec_argument added.
 */
#include "support/associate_extension.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/asking.hpp"
#include "platform/file_io.hpp"
#include "support/paths.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace brightloom {

namespace {

// Only ASCII A to Z change. Other bytes, including UTF-8 sequences, pass through unchanged.
std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Desktop file id and icon name, both derived from the type so that one type has one of each.
std::string desktop_file_of(const std::string& type_name) {
  // Example: "My Type.v2" gives "my-type-v2.desktop". The blank and the dot each become '-'.
  std::string id = lower(type_name);
  for (char& c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) c = '-';
  }
  return id + ".desktop";
}

std::string icon_name_of(const std::string& mime_type) {
  // Example: "application/x-foo" gives "application-x-foo". Only the slash changes.
  std::string name = mime_type;
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  return name;
}

std::string xml_escaped(const std::string& s) {
  std::string out;
  // A single quote passes through unchanged. Every value below is written inside double-quoted
  // attributes or element text.
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Replaces path only once the new content is complete, so a reader never sees half a file.
// The desktop's files are for every reader, whatever the umask.
bool write_file_atomically(const fs::path& path, const std::string& content) {
  std::error_code ec;
  // The error is ignored. If the folder cannot be made, the write that follows fails and reports
  // it.
  fs::create_directories(path.parent_path(), ec);
  return !write_all_atomically(path.string(), content, 0644);
}

// Sets key in the [Default Applications] group and keeps every other line of the file.
std::string with_default_application(const std::string& list, const std::string& key,
                                     const std::string& value) {
  std::vector<std::string> lines;
  std::istringstream in(list);
  // A final line without a newline still counts as a line. The output below ends every line with
  // "\n", so such a file gains one.
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  const std::string group = "[Default Applications]";
  const std::string entry = key + "=" + value;
  std::size_t g = 0;
  while (g < lines.size() && lines[g] != group) ++g;
  // No group yet: a blank separator line is added unless the list is empty or already ends blank.
  // An empty list gives "[Default Applications]\nkey=value\n".
  if (g == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back(group);
    lines.push_back(entry);
  } else {
    std::size_t i = g + 1;
    bool replaced = false;
    // The group runs until the next line starting with '['. Blank lines inside it do not end it.
    // Every line whose trimmed name equals key is replaced, so duplicate keys all get the new
    // value. On exit i is the next group's header or the end of the list.
    for (; i < lines.size() && (lines[i].empty() || lines[i][0] != '['); ++i) {
      const auto eq = lines[i].find('=');
      if (eq == std::string::npos) continue;
      std::string name = lines[i].substr(0, eq);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
      if (name == key) {
        lines[i] = entry;
        replaced = true;
      }
    }
    if (!replaced) {
      // After the group's last key, before any blank lines that end it.
      std::size_t at = i;
      while (at > g + 1 && lines[at - 1].empty()) --at;
      // Example: lines "[Default Applications]", "a=b", "", "[Other]" give i=3. The blank line
      // moves the position back to 2, so the entry lands right after "a=b".
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
    }
  }
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// The databases are a cache of the files written above; a failed update only delays it.
void run_quietly(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  // Both output streams go to /dev/null so the tools' messages never reach this program's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH. A failure to start is taken as the tool being absent, and nothing
  // is retried.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return;  // not installed
  int status = 0;
  // Waits for the tool to finish so the caches are current on return. The wait restarts when a
  // signal interrupts it, and the exit status is ignored.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Undoes the string escapes of a desktop entry value (\s \n \t \r \\).
std::string unescape_value(const std::string& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A lone backslash at the end is kept as it is.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    switch (v[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        // An unknown escape keeps both characters. Example: "\q" stays "\q", while "\s" becomes a
        // blank.
        out += '\\';
        out += v[i];
    }
  }
  return out;
}

// Splits an unescaped Exec value into its arguments and joins them with blanks again, quotes
// and "%%" undone, field codes kept.
std::string command_of_exec(const std::string& exec) {
  std::vector<std::string> args;
  std::string current;
  bool in_arg = false;
  bool quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      // Inside quotes a backslash takes the next character literally. Outside quotes a backslash
      // is an ordinary character.
      if (c == '\\' && i + 1 < exec.size()) {
        current += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
      continue;
    }
    // Runs of blanks collapse into one separator. A quote still starts an argument, so "" yields
    // one empty argument.
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_arg) args.push_back(current);
      current.clear();
      in_arg = false;
      continue;
    }
    in_arg = true;
    if (c == '"')
      quoted = true;
    else
      current += c;
  }
  if (in_arg) args.push_back(current);

  std::string out;
  for (std::size_t a = 0; a < args.size(); ++a) {
    if (a > 0) out += ' ';
    const std::string& arg = args[a];
    for (std::size_t i = 0; i < arg.size(); ++i) {
      out += arg[i];
      // Each "%%" becomes "%". Example: "a%%%%b" gives "a%%b". Single field codes such as "%f" are
      // kept.
      if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '%') ++i;
    }
  }
  return out;
}

}  // namespace

std::string data_home() {
  return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::string mime_type_of(const std::string& type_name) {
  // Only letters change case. Example: "Brightloom Doc" gives "application/x-brightloom doc".
  return "application/x-" + lower(type_name);
}

std::string quote_exec_argument(const std::string& argument) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument is quoted so that it still forms an argument on the line.
  bool needs_quotes = argument.empty();
  for (char c : argument) {
    if (reserved.find(c) != std::string::npos || static_cast<unsigned char>(c) < 0x20) {
      needs_quotes = true;
    }
  }
  // Quoting rule first, then the string escapes of every desktop entry value.
  std::string quoted;
  for (char c : argument) {
    // '%' is doubled whether quoted or not, because field codes are read before quotes.
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    // Only these four characters are escaped inside quotes. Outside quotes none of them can occur,
    // because each one forces quoting.
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
  }
  if (needs_quotes) quoted = "\"" + quoted + "\"";
  std::string out;
  // This second pass applies the general string escapes. Example: a\b becomes "a\\b" after
  // quoting, then "a\\\\b" as written in the file.
  for (char c : quoted) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string program_icon_file() {
  const fs::path self(program_path());
  // Example: a program at /usr/bin/app gives /usr/bin/app.png.
  return (self.parent_path() / (self.stem().string() + ".png")).string();
}

void associate_extension(const std::string& extension, const std::string& application_path,
                         const std::string& type_name) {
  associate_extension(extension, application_path, type_name, program_icon_file());
}

void associate_extension(const std::string& extension, const std::string& application_path,
                         const std::string& type_name, const std::string& icon_file) {
  // The extension is used raw in the glob "*.<extension>". A dot in it would make a pattern such
  // as "*..txt".
  if (extension.find('.') != std::string::npos) {
    asker().message("Extension has . in it. Remove and try again.");
    return;
  }
  const std::string home = data_home();
  // Without a data folder nothing is written and no tool runs.
  if (home.empty()) return;
  const fs::path base(home);
  const std::string mime = mime_type_of(type_name);
  const std::string desktop = desktop_file_of(type_name);
  const std::string icon = icon_name_of(mime);

  // Type, extension, open command, icon: each step overwrites what an earlier call wrote and
  // a failed step does not stop the next one. The type and its glob share one package file.
  write_file_atomically(
      base / "mime" / "packages" / (lower(type_name) + ".xml"),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
          xml_escaped(mime) +
          "\">\n"
          "    <comment>" +
          xml_escaped(type_name) +
          "</comment>\n"
          "    <icon name=\"" +
          xml_escaped(icon) +
          "\"/>\n"
          "    <glob pattern=\"*." +
          xml_escaped(extension) +
          "\"/>\n"
          "  </mime-type>\n"
          "</mime-info>\n");

  // The type name goes unescaped into Name=. The Exec line is the quoted program path followed by
  // " %f", which is the shape registered_open_command parses. NoDisplay keeps the entry out of
  // application menus while it still serves as the opener.
  write_file_atomically(base / "applications" / desktop,
                        "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" +
                            type_name +
                            "\n"
                            "Exec=" +
                            quote_exec_argument(application_path) +
                            " %f\n"
                            "MimeType=" +
                            mime +
                            ";\n"
                            "Icon=" +
                            icon +
                            "\n"
                            "NoDisplay=true\n");
  const fs::path list = base / "applications" / "mimeapps.list";
  std::string old_list;
  // The existing list is merged with the new default, so other types' defaults and other groups
  // survive the rewrite.
  read_all(list.string(), old_list);
  write_file_atomically(list, with_default_application(old_list, mime, desktop));

  // Unthemed icons lie directly in an icon base folder.
  std::string picture;
  // The icon is copied only when read_all returns false, and it is written whole to
  // icons/<icon>.png.
  if (!read_all(icon_file, picture)) {
    write_file_atomically(base / "icons" / (icon + ".png"), picture);
  }

  // These run after every file is in place, since both tools rebuild their caches from the files
  // just written.
  run_quietly({"update-mime-database", (base / "mime").string()});
  run_quietly({"update-desktop-database", (base / "applications").string()});
}

std::string registered_open_command(const std::string& type_name) {
  const std::string home = data_home();
  if (home.empty()) return {};
  // A missing file leaves the stream failed, the loop never runs, and the result is empty.
  std::ifstream in(fs::path(home) / "applications" / desktop_file_of(type_name));
  bool in_entry = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') {
      // Only keys inside [Desktop Entry] count. An Exec key in any other group, such as an action
      // group, is skipped.
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (key != "Exec") continue;
    std::string value = line.substr(eq + 1);
    const auto start = value.find_first_not_of(" \t");
    value = start == std::string::npos ? std::string() : value.substr(start);
    return command_of_exec(unescape_value(value));
  }
  return {};
}

}  // namespace brightloom
