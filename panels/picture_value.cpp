#include "panels/picture_value.hpp"

#include "panels/entry.hpp"

namespace brightloom {

namespace {

// Whether what occurs in text at or after its n-th last character.
bool occurs_in_last(const std::string& text, const std::string& what, std::size_t n) {
  const std::size_t start = text.size() > n ? text.size() - n : 0;
  return text.find(what, start) != std::string::npos;
}

}  // namespace

bool PictureValue::has_file() const {
  return !current_path_.empty() && current_path_ != kNullValue;
}

bool PictureValue::is_swf(const std::string& path) {
  return occurs_in_last(path, "swf", 4);
}

std::string PictureValue::default_choice() const {
  return occurs_in_last(default_path_, kNullValue, 5) ? kNullValue : default_path_;
}

void PictureValue::save(const XmlNodeList& Nodes, std::int16_t item_number) const {
  set_value_text(first_value_node(entry_node(Nodes, item_number)),
                 current_path_.empty() ? kNullValue : current_path_);
}

void PictureValue::copy_to_resource(const XmlNodeList& Nodes, std::int16_t item_number,
                                    const std::string& temp_dir) {
  if (!has_file()) return;
  current_path_ = import_to_resource(current_path_, Nodes, item_number, temp_dir);
}

}  // namespace brightloom
