#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "panels/panel.hpp"
#include "platform/xml.hpp"

namespace brightloom {

// What an "image" entry feeds, into the value and into the widget over it.
class PicturePanel : public virtual EditablePanel {
 public:
  virtual void default_(const std::string& path) = 0;
  virtual void current_pic(const std::string& current_pic_path) = 0;
};

// The value of a picture panel, without widgets. It is one of: a full path (work folder +
// "/" + stored value, or a file the user chose), the stored form "resource/" + name after an
// import, "NULL" (no file), or empty (never given a value).
class PictureValue : public EditableValue, public PicturePanel {
 public:
  using Members = PicturePanel;

  const std::string& current_path() const { return current_path_; }
  // A value of the package (fed, or the default).
  void set_current(const std::string& path) {
    current_path_ = path;
    picked_ = false;
  }
  // A file the user chose in this session: the only kind of value that may come from outside
  // the work folder.
  void pick(const std::string& path) {
    current_path_ = path;
    picked_ = true;
  }
  bool picked() const { return picked_; }
  void set_default(const std::string& path) { default_path_ = path; }
  const std::string& default_path() const { return default_path_; }

  void default_(const std::string& path) override { set_default(path); }
  void current_pic(const std::string& current_pic_path) override { set_current(current_pic_path); }

  // Neither "NULL" nor empty.
  bool has_file() const;
  // "swf" within the last four characters, lower case only.
  static bool is_swf(const std::string& path);
  // What the default button sets: "NULL" when "NULL" stands within the default's last five
  // characters, else the default itself.
  std::string default_choice() const;

  // Writes the value into the entry's value node; "NULL" for an empty value. Throws
  // PanelError, writing nothing, when the entry or its value node is not there.
  void save(const XmlNodeList& Nodes, std::int16_t item_number) override;
  // Imports the chosen file into the work folder's "resource"; the value then is the stored
  // form. Nothing happens for "NULL" or empty. Throws PanelError with node and value unchanged.
  void copy_to_resource(const XmlNodeList& Nodes, std::int16_t item_number,
                        const std::string& temp_dir) override;

  // Told, when an import changed the value, the full path of what the value now names.
  std::function<void(const std::string& path)> on_import;

  // Feeds an "image" entry: label, description, default, shown, the value unless it names no
  // file, then recorded (also for "NULL").
  static void feed(PicturePanel& p, const XmlNode& nod, Feeding& f);

 private:
  std::string current_path_;
  std::string default_path_;
  bool picked_ = false;
};

}  // namespace brightloom
