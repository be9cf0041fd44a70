/*
 * Keeps a sound entry's current path and default, turning any no-file text into "NULL", and
 * carries it from feeding out of the XML through saving and import into the resource folder.
 * picked_ marks a path the user chose in this session: set clears it, pick sets it only when a
 * sound results, and copy_to_resource clears it after the import.
 */
#include "panels/sound_value.hpp"

#include "panels/entry.hpp"

namespace brightloom {

bool SoundValue::is_none(const std::string& path) {
  return names_no_file(path);
}

bool SoundValue::set(const std::string& mp3_path) {
  // For example, "" is stored as "NULL", so has_sound() is false.
  current_path_ = is_none(mp3_path) ? kNullValue : mp3_path;
  // A value fed from XML or from the default is never taken as a user's pick.
  picked_ = false;
  return has_sound();
}

bool SoundValue::pick(const std::string& mp3_path) {
  const bool sound = set(mp3_path);
  picked_ = sound;
  return sound;
}

std::string SoundValue::default_choice() const {
  return default_or_null(default_path_);
}

void SoundValue::save(const XmlNodeList& Nodes, std::int16_t item_number) {
  XmlNode node = first_value_node(entry_node(Nodes, item_number));
  set_value_text(node, has_sound() ? current_path_ : std::string(kNullValue));
}

void SoundValue::copy_to_resource(const XmlNodeList& Nodes, std::int16_t item_number,
                                  const std::string& temp_dir) {
  // With no sound, the value node and current_path_ both become "NULL", and nothing is imported.
  if (!has_sound()) {
    set_value_text(first_value_node(entry_node(Nodes, item_number)), kNullValue);
    current_path_ = kNullValue;
    return;
  }
  current_path_ = import_to_resource(current_path_, picked_, Nodes, item_number, temp_dir);
  picked_ = false;
}

void SoundValue::feed(SoundPanel& p, const XmlNode& nod, Feeding& f) {
  p.label(entry_attribute(nod, "label"));
  p.description(entry_attribute(nod, "desc"));
  f.show();
  // A default that file_value rejects falls back to "NULL".
  p.default_(f.file_value(entry_attribute(nod, "default_value")).value_or(kNullValue));
  // Recorded before the value is read.
  f.record();
  const std::string v = first_value_node(nod).nodeValue();
  if (!is_null_value(v)) {
    // A value that file_value rejects is dropped without an error, and mp3 is not called.
    if (const auto path = f.file_value(v)) p.mp3(*path);
  }
}

}  // namespace brightloom
