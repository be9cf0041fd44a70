#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "panels/panel.hpp"
#include "platform/xml.hpp"

namespace brightloom {

// Config entries of config.xml and their stored forms. Every lookup that does not find what
// it needs throws PanelError rather than answering with an empty value.

inline constexpr const char* kNullValue = "NULL";
inline constexpr const char* kResourceFolder = "resource";

// The entry at position item_number: child item_number of the document's root element. The
// root is the first element among Nodes, so a declaration or comment before it moves nothing.
XmlNode entry_node(const XmlNodeList& Nodes, std::int16_t item_number);

// The entry's first child, which must be a text node: the value node of every kind but combo.
XmlNode first_value_node(const XmlNode& entry);

// The text of attribute name; throws when the element does not carry it.
std::string entry_attribute(const XmlNode& entry, const std::string& name);

// Replaces the text of a value node; throws when the node is not there.
void set_value_text(const XmlNode& node, const std::string& text);

// True when the last path component of value is "NULL" (case-sensitive).
bool is_null_value(const std::string& value);

// True when a picture or sound value names no file: empty, or "NULL" itself.
bool names_no_file(const std::string& value);

// What the default button of the picture and sound panels restores: "NULL" when it occurs in
// the default's last five characters, else the default itself.
std::string default_or_null(const std::string& default_path);

// Whether what occurs in text at or after its n-th last character (all of a shorter text).
bool occurs_in_last(const std::string& text, const std::string& what, std::size_t n);

// work folder + "/" + value, "\" read as "/": the full path a panel holds while the user edits.
std::string full_path(const std::string& work_folder, const std::string& value);

// What a path of the package names.
enum class PackagePath {
  kFile,     // a regular file inside the work folder
  kMissing,  // inside the work folder, but nothing is there
  kRefused,  // leads outside the work folder, or names a folder, FIFO, device...
};

// The one rule by which a value of the package becomes a file: path (a full path, or a value
// relative to the work folder) with its links resolved must lie inside work_folder and be a
// regular file. Only kFile may be opened, imported or served; file then gets the resolved path.
// Asks without opening anything.
PackagePath resolve_package_path(const std::string& work_folder, const std::string& path,
                                 std::string* file = nullptr);

// A whole number of config.xml as a 16-bit signed integer: fractions round to the nearest,
// halves to even; XML white space around it is ignored. Throws on text that is no number or
// lies outside -32768..32767.
std::int16_t to_int16(const std::string& text);

// The import shared by the picture and sound panels, for a value that names a file (neither
// empty nor "NULL"). picked: the user chose value in this session, the only way a file from
// outside the work folder gets in; any other value is the package's own and follows
// resolve_package_path. The file goes into temp_dir + "/resource/" under its name, or under a
// free name ("name (2).ext") when a different file holds that one; a file already in "resource"
// is not copied. The value node is set to the stored form "resource/" + name, which is returned.
// A package value naming no file copies nothing: a missing one stays as it was, relative to the
// work folder; a refused one becomes "NULL". Throws PanelError, changing nothing, when a picked
// file cannot be read or the copy cannot be made. Never creates "resource".
std::string import_to_resource(const std::string& value, bool picked, const XmlNodeList& Nodes,
                               std::int16_t item_number, const std::string& temp_dir);

}  // namespace brightloom
