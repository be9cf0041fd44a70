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

// work folder + "/" + value: the full path a panel holds while the user edits.
std::string full_path(const std::string& temp_folder, const std::string& value);

// A whole number of config.xml as a 16-bit signed integer: fractions round to the nearest,
// halves to even. Throws on text that is no number or lies outside -32768..32767.
std::int16_t to_int16(const std::string& text);

// The import shared by the picture and sound panels, for a value that names a file (neither
// empty nor "NULL"): the file is copied to temp_dir + "/resource/" + its name unless the
// value node already reads "resource/" + name, and the value node is set to that stored form,
// which is returned. The copy never targets the file itself and never creates "resource".
// Throws PanelError before changing anything when the copy cannot be made.
std::string import_to_resource(const std::string& value, const XmlNodeList& Nodes,
                               std::int16_t item_number, const std::string& temp_dir);

}  // namespace brightloom
