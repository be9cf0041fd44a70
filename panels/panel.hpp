#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/xml.hpp"

namespace brightloom {

// The one error a panel step or a write-back raises. It is caught in three places only: per
// entry in the configuration walk, per pass in saving and publishing, and in the close step.
class PanelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the editor window sees of every panel: its place, in twips from the top of the
// window's client area. Top() answers what the platform kept, which may differ from what was
// set.
class Panel {
 public:
  virtual ~Panel() = default;
  virtual void set_Top(double top) = 0;
  virtual double Top() const = 0;
  virtual double Height() const = 0;
  virtual void set_Visible(bool visible) = 0;
};

// The title picture: shown only, never written back.
class TitlePanel : public virtual Panel {
 public:
  // Throws PanelError when img_path cannot be loaded as a picture.
  virtual void image(const std::string& img_path) = 0;
};

// Members shared by the four editable panels. Nothing can be read back: the editor only
// feeds them and has them write into the document.
class EditablePanel : public virtual Panel {
 public:
  virtual void label(const std::string& label_caption) = 0;
  virtual void description(const std::string& label_caption) = 0;
  // Writes the panel's value into the entry at item_number; throws PanelError, leaving the
  // value node as it was, when the entry or its value node is not there.
  virtual void save(const XmlNodeList& Nodes, std::int16_t item_number) = 0;
};

// The picture and sound panels import a chosen file into the work folder's "resource".
class ImportingPanel : public virtual EditablePanel {
 public:
  // temp_dir: the work folder without a trailing "/". Throws PanelError on a failed copy or a
  // missing entry; the value node and the panel's value then keep what they held.
  virtual void copy_to_resource(const XmlNodeList& Nodes, std::int16_t item_number,
                                const std::string& temp_dir) = 0;
};

class PicturePanel : public ImportingPanel {
 public:
  virtual void default_(const std::string& path) = 0;
  virtual void current_pic(const std::string& current_pic_path) = 0;
};

class SoundPanel : public ImportingPanel {
 public:
  virtual void default_(const std::string& path) = 0;
  virtual void mp3(const std::string& mp3_path) = 0;
};

class SliderPanel : public virtual EditablePanel {
 public:
  virtual void min_val(std::int16_t min) = 0;
  virtual void max_val(std::int16_t max) = 0;
  virtual void default_(std::int16_t value) = 0;
  virtual void current_val(std::int16_t val) = 0;
};

class ComboPanel : public virtual EditablePanel {
 public:
  // Throws PanelError when the option table is full.
  virtual void add_item(const std::string& item, const std::string& Value) = 0;
  virtual void selected_item(const std::string& item) = 0;
};

}  // namespace brightloom
