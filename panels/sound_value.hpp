#pragma once

#include <cstdint>
#include <string>

#include "panels/panel.hpp"
#include "platform/xml.hpp"

namespace brightloom {

// What a "sound" entry feeds, into the value and into the widget over it.
class SoundPanel : public virtual EditablePanel {
 public:
  virtual void default_(const std::string& path) = 0;
  virtual void mp3(const std::string& mp3_path) = 0;
};

// The sound panel's value without its widgets: the sound it holds, its default and the
// "NULL" rules of saving and importing.
class SoundValue : public EditableValue, public SoundPanel {
 public:
  using Members = SoundPanel;

  // Sets the sound; "NULL" or an empty text (exactly) means no sound. Returns whether a sound
  // is now set.
  bool set(const std::string& mp3_path);
  // The same for a file the user chose in this session: the only kind of sound that may come
  // from outside the work folder.
  bool pick(const std::string& mp3_path);
  bool picked() const { return picked_; }
  void set_default(const std::string& path) { default_path_ = path; }
  const std::string& default_path() const { return default_path_; }

  void default_(const std::string& path) override { set_default(path); }
  void mp3(const std::string& mp3_path) override { set(mp3_path); }

  // What the default button gives to set(): "NULL" when the default ends in "NULL" or in
  // "NULL" and one more character, else the default path.
  std::string default_choice() const;

  bool has_sound() const { return !is_none(current_path_); }
  const std::string& current_path() const { return current_path_; }

  // Writes the sound, or "NULL" when there is none, into the entry's value node.
  void save(const XmlNodeList& Nodes, std::int16_t item_number) override;
  // Imports a picked file into the work folder's "resource" folder and keeps the stored form;
  // with no sound it writes "NULL" itself. Throws PanelError before changing anything.
  void copy_to_resource(const XmlNodeList& Nodes, std::int16_t item_number,
                        const std::string& temp_dir) override;

  // Feeds a "sound" entry: label, description, shown, default, recorded, then the value unless
  // it names no file.
  static void feed(SoundPanel& p, const XmlNode& nod, Feeding& f);

 private:
  static bool is_none(const std::string& path);

  std::string current_path_;
  std::string default_path_;
  bool picked_ = false;
};

}  // namespace brightloom
