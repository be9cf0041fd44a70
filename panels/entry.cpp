/*
 * Locates the entries of config.xml, reads and rewrites their value nodes, and turns package
 * values into files. entry_node, first_value_node and entry_attribute find the nodes that panel
 * values write through set_value_text. resolve_package_path decides whether a value may be used as
 * a file. import_to_resource builds on it to copy a file into the work folder's resource folder,
 * under a name that no different file holds. to_int16 parses numbers, and the NULL helpers tell
 * which values name no file.
 */
#include "panels/entry.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/file_io.hpp"
#include "support/paths.hpp"

namespace fs = std::filesystem;

namespace brightloom {

XmlNode entry_node(const XmlNodeList& Nodes, std::int16_t item_number) {
  if (item_number < 0) throw PanelError("no entry at a negative position");
  XmlNode root;
  // Nodes may begin with a declaration or comment, so the root is the first element, not the first
  // node.
  for (std::size_t i = 0, n = Nodes.length(); i < n; ++i) {
    XmlNode node = Nodes.item(i);
    if (node.nodeType() == kElementNode) {
      root = node;
      break;
    }
  }
  if (!root) throw PanelError("config.xml has no root element");
  // The position counts the root's child nodes as childNodes lists them. A position with no child
  // gives a node that tests false, and the next line turns that into an error.
  XmlNode entry = root.childNodes().item(static_cast<std::size_t>(item_number));
  if (!entry) throw PanelError("config.xml has no entry " + std::to_string(item_number));
  return entry;
}

XmlNode first_value_node(const XmlNode& entry) {
  XmlNode value = entry.childNodes().item(0);
  if (!is_text(value)) throw PanelError("entry " + entry.nodeName() + " has no value");
  return value;
}

std::string entry_attribute(const XmlNode& entry, const std::string& name) {
  XmlNode attr = entry.attributes().getNamedItem(name);
  if (!attr) throw PanelError("entry " + entry.nodeName() + " has no attribute " + name);
  return attr.nodeValue();
}

void set_value_text(const XmlNode& node, const std::string& text) {
  if (!node) throw PanelError("no value node to write");
  XmlNode target = node;
  // An element has its text replaced as a whole; a text node takes the new value directly.
  if (target.nodeType() == kElementNode) {
    target.set_text(text);
  } else {
    target.set_nodeValue(text);
  }
}

bool is_null_value(const std::string& value) {
  return file_name_of_path(value) == kNullValue;
}

bool names_no_file(const std::string& value) {
  return value.empty() || value == kNullValue;
}

std::string default_or_null(const std::string& default_path) {
  // Example: "pics/NULL" has NULL in its last five characters and restores NULL; "NULL.png" has it
  // only before them and restores itself.
  return occurs_in_last(default_path, kNullValue, 5) ? kNullValue : default_path;
}

bool occurs_in_last(const std::string& text, const std::string& what, std::size_t n) {
  // Example: a text of 6 characters with n 5 starts the search at index 1; a text no longer than n
  // is searched whole.
  const std::size_t start = text.size() > n ? text.size() - n : 0;
  return text.find(what, start) != std::string::npos;
}

std::string full_path(const std::string& work_folder, const std::string& value) {
  std::string relative = value;
  // Packages made on Windows separate with "\".
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return work_folder + "/" + relative;
}

PackagePath resolve_package_path(const std::string& work_folder, const std::string& path,
                                 std::string* file) {
  if (work_folder.empty() || path.empty()) return PackagePath::kRefused;
  // A value starting with / is taken as a full path, and it must still lie inside the work folder.
  const std::string full = path.front() == '/' ? path : full_path(work_folder, path);
  if (!lies_inside(full, work_folder)) return PackagePath::kRefused;
  std::error_code ec;
  const fs::file_status status = fs::status(full, ec);
  // This is checked before ec, so a path that does not exist counts as missing rather than
  // refused.
  if (status.type() == fs::file_type::not_found) return PackagePath::kMissing;
  if (ec || status.type() != fs::file_type::regular) return PackagePath::kRefused;
  if (file != nullptr) {
    *file = fs::canonical(full, ec).string();
    if (ec) return PackagePath::kRefused;
  }
  return PackagePath::kFile;
}

std::int16_t to_int16(const std::string& text) {
  constexpr const char* kXmlSpace = " \t\r\n";
  std::size_t begin = text.find_first_not_of(kXmlSpace);
  std::size_t end = text.find_last_not_of(kXmlSpace);
  if (begin == std::string::npos) throw PanelError("empty number");
  const char* first = text.data() + begin;
  const char* last = text.data() + end + 1;
  // from_chars accepts a leading minus but no plus, so a plus is skipped here.
  if (*first == '+') ++first;
  double value = 0;
  const auto res = std::from_chars(first, last, value, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != last || !std::isfinite(value)) {
    throw PanelError("not a number: " + text);
  }
  // nearbyint rounds halves to even in the default rounding mode.
  const double whole = std::nearbyint(value);
  // Example: "2.5" gives 2, "3.5" gives 4, and "32767.5" rounds to 32768 and is refused.
  if (whole < -32768.0 || whole > 32767.0) throw PanelError("out of range: " + text);
  return static_cast<std::int16_t>(whole);
}

namespace {

// name, then "stem (2).ext", "stem (3).ext", ...
std::string numbered_name(const std::string& name, int n) {
  // Example: photo.jpg with n 3 gives photo (3).jpg; .hidden, whose only dot is its first
  // character, gives .hidden (3).
  if (n == 1) return name;
  const std::size_t dot = name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot != 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : std::string();
  return stem + " (" + std::to_string(n) + ")" + ext;
}

bool same_file(const struct stat& a, const fs::path& b) {
  struct stat info {};
  // Two paths are the same file when device and inode match, whatever their names. A destination
  // that cannot be stat'ed is never the source.
  return ::stat(b.c_str(), &info) == 0 && info.st_dev == a.st_dev && info.st_ino == a.st_ino;
}

// The package's own value with the work folder taken off, as it is stored.
std::string stored_relative(const std::string& value, const std::string& temp_dir) {
  const std::string prefix = temp_dir + "/";
  return value.starts_with(prefix) ? value.substr(prefix.size()) : value;
}

}  // namespace

std::string import_to_resource(const std::string& value, bool picked, const XmlNodeList& Nodes,
                               std::int16_t item_number, const std::string& temp_dir) {
  // The entry is found first, so a missing entry throws before any file is copied or any value is
  // changed.
  XmlNode node = first_value_node(entry_node(Nodes, item_number));

  std::string source_path = value;
  if (!picked) {
    // Only a package value passes through resolve_package_path; a picked file is opened as given.
    switch (resolve_package_path(temp_dir, value, &source_path)) {
      case PackagePath::kFile:
        break;
      case PackagePath::kMissing: {
        // Nothing to copy; the entry goes on naming what it named.
        const std::string stored = stored_relative(value, temp_dir);
        set_value_text(node, stored);
        return stored;
      }
      case PackagePath::kRefused:
        set_value_text(node, kNullValue);
        return kNullValue;
    }
  }
  const Fd source = open_regular_file(source_path);
  struct stat source_info {};
  // The source's device and inode let the loop below see that the file already sits in resource.
  if (!source.valid() || ::fstat(source.get(), &source_info) != 0) {
    throw PanelError("cannot read " + value);
  }

  const fs::path folder = fs::path(temp_dir) / kResourceFolder;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    throw PanelError("the work folder has no \"resource\" folder");
  }
  const std::string name = file_name_of_path(value);
  if (name.empty() || name == "." || name == "..") throw PanelError("no file name in " + value);
  // The candidates run name, name (2), and so on up to name (9999). A file_exists result counts as
  // a name already taken.
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = numbered_name(name, n);
    const fs::path destination = folder / candidate;
    // The very file is stored already: nothing to copy.
    if (!same_file(source_info, destination)) {
      ec = copy_to_new_file(source.get(), destination.string());
      // A different file holds the name: never replace it, take the next one.
      if (ec == std::errc::file_exists) continue;
      if (ec) {
        throw PanelError("cannot copy " + value + " to " + destination.string() + ": " +
                         ec.message());
      }
    }
    // Reached both after a copy and when the destination already is the source.
    const std::string stored = std::string(kResourceFolder) + "/" + candidate;
    set_value_text(node, stored);
    return stored;
  }
  throw PanelError("no free name for " + name + " in " + folder.string());
}

}  // namespace brightloom
