/*
 * Keeps an image entry's value and moves it between the entry's XML and the work folder. feed
 * reads the entry into a PicturePanel. copy_to_resource imports a file into the resource folder.
 * save writes the value node.
 */
#include "panels/picture_value.hpp"

#include "panels/entry.hpp"

namespace brightloom {

bool PictureValue::has_file() const {
  return !names_no_file(current_path_);
}

bool PictureValue::is_swf(const std::string& path) {
  return occurs_in_last(path, "swf", 4);
}

std::string PictureValue::default_choice() const {
  return default_or_null(default_path_);
}

void PictureValue::save(const XmlNodeList& Nodes, std::int16_t item_number) {
  set_value_text(first_value_node(entry_node(Nodes, item_number)),
                 current_path_.empty() ? kNullValue : current_path_);
}

void PictureValue::copy_to_resource(const XmlNodeList& Nodes, std::int16_t item_number,
                                    const std::string& temp_dir) {
  if (!has_file()) return;
  const std::string before = current_path_;
  // import_to_resource gets picked_ along with the path. picked_ is cleared only after it returns,
  // so a throw leaves both the path and the flag as they were.
  current_path_ = import_to_resource(current_path_, picked_, Nodes, item_number, temp_dir);
  picked_ = false;
  // The value is now "resource/" + name, relative to the work folder.
  if (current_path_ != before && on_import) on_import(full_path(temp_dir, current_path_));
}

void PictureValue::feed(PicturePanel& p, const XmlNode& nod, Feeding& f) {
  p.label(entry_attribute(nod, "label"));
  p.description(entry_attribute(nod, "desc"));
  // A default that file_value cannot resolve becomes "NULL".
  p.default_(f.file_value(entry_attribute(nod, "default_value")).value_or(kNullValue));
  f.show();
  const std::string v = first_value_node(nod).nodeValue();
  // A "NULL" value, or one that file_value cannot resolve, leaves the current path as it was
  // before feeding.
  if (!is_null_value(v)) {
    if (const auto path = f.file_value(v)) p.current_pic(*path);
  }
  f.record();
}

}  // namespace brightloom
