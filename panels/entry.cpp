#include "panels/entry.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "support/paths.hpp"

namespace fs = std::filesystem;

namespace brightloom {

XmlNode entry_node(const XmlNodeList& Nodes, std::int16_t item_number) {
  if (item_number < 0) throw PanelError("no entry at a negative position");
  XmlNode root;
  for (std::size_t i = 0, n = Nodes.length(); i < n; ++i) {
    XmlNode node = Nodes.item(i);
    if (node.nodeType() == kElementNode) {
      root = node;
      break;
    }
  }
  if (!root) throw PanelError("config.xml has no root element");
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
  return occurs_in_last(default_path, kNullValue, 5) ? kNullValue : default_path;
}

bool occurs_in_last(const std::string& text, const std::string& what, std::size_t n) {
  const std::size_t start = text.size() > n ? text.size() - n : 0;
  return text.find(what, start) != std::string::npos;
}

std::string full_path(const std::string& temp_folder, const std::string& value) {
  return temp_folder + "/" + value;
}

std::int16_t to_int16(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t");
  std::size_t end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) throw PanelError("empty number");
  const char* first = text.data() + begin;
  const char* last = text.data() + end + 1;
  if (*first == '+') ++first;
  double value = 0;
  const auto res = std::from_chars(first, last, value, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != last || !std::isfinite(value)) {
    throw PanelError("not a number: " + text);
  }
  // nearbyint rounds halves to even in the default rounding mode.
  const double whole = std::nearbyint(value);
  if (whole < -32768.0 || whole > 32767.0) throw PanelError("out of range: " + text);
  return static_cast<std::int16_t>(whole);
}

std::string import_to_resource(const std::string& value, const XmlNodeList& Nodes,
                               std::int16_t item_number, const std::string& temp_dir) {
  const std::string name = file_name_of_path(value);
  const fs::path folder = fs::path(temp_dir) / kResourceFolder;
  const fs::path destination = folder / name;
  const std::string stored = std::string(kResourceFolder) + "/" + name;

  XmlNode node = first_value_node(entry_node(Nodes, item_number));
  if (stored == node.nodeValue()) return stored;

  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    throw PanelError("the work folder has no \"resource\" folder");
  }
  // A file that already is its own destination stays as it is: a copy onto itself would
  // truncate it.
  const bool same_file = fs::exists(destination, ec) && fs::equivalent(value, destination, ec);
  if (!same_file) {
    if (!fs::is_regular_file(value, ec)) throw PanelError("cannot read " + value);
    // Copy beside the destination, then rename: a failed copy leaves the old file whole.
    const fs::path part = folder / ("." + name + ".part");
    fs::copy_file(value, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, destination, ec);
    if (ec) {
      std::error_code ignore;
      fs::remove(part, ignore);
      throw PanelError("cannot copy " + value + " to " + destination.string() + ": " +
                       ec.message());
    }
  }
  set_value_text(node, stored);
  return stored;
}

}  // namespace brightloom
