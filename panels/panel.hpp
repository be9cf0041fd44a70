#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/xml.hpp"

namespace brightloom {

// The one error a panel step or a write-back raises. Only the studio catches it, so that the
// rest goes on without the failed step: per entry in the configuration walk
// (ConfigWalk::render_control; load_controls for an entry without a type), around the flush of
// saving and publishing (EditorCore::flush_to_work_folder) and the preview's write-back
// (frm_editor::preview_duzezeda), and per entry of the preview's file list
// (EditorCore::preview_files). The close step and the open command catch every error, this too.
class PanelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a panel stands on the editor window, in twips from the top of the window's client
// area. Top() answers what the platform kept, which may differ from what was set.
class Panel {
 public:
  virtual ~Panel() = default;
  virtual void set_Top(double top) = 0;
  virtual double Top() const = 0;
  virtual double Height() const = 0;
  virtual void set_Visible(bool visible) = 0;
};

// What the walk feeds: the members of a panel, write-only. A kind's value takes them, and so
// does the widget over that value, which shows them too. Nothing can be read back through them.
class PanelMembers {
 public:
  virtual ~PanelMembers() = default;
};

// Members shared by every editable kind.
class EditablePanel : public virtual PanelMembers {
 public:
  virtual void label(const std::string& label_caption) = 0;
  virtual void description(const std::string& label_caption) = 0;
};

// What feeding one entry needs from the walk.
class Feeding {
 public:
  virtual ~Feeding() = default;
  // The panel is made visible.
  virtual void show() = 0;
  // The entry's position is recorded for the write-back passes; throws PanelError above the
  // last position that has a slot.
  virtual void record() = 0;
  // The full path of a file value or default; none when the package may not name it (it leads
  // outside the work folder, or to something other than a file).
  virtual std::optional<std::string> file_value(const std::string& value) const = 0;
};

// The value of one entry, owned by the editor by position: it takes the walk's members and
// what the user changes, and writes itself back into the document.
class PanelValue : public virtual PanelMembers {
 public:
  // Writes the value into the entry at item_number; throws PanelError, leaving the value node
  // as it was, when the entry or its value node is not there.
  virtual void save(const XmlNodeList& Nodes, std::int16_t item_number) = 0;
  // Imports a chosen file into the work folder's "resource" (temp_dir: the work folder without
  // a trailing "/"). Throws PanelError on a failed copy or a missing entry; the value node and
  // the value then keep what they held. Nothing for kinds that hold no file.
  virtual void copy_to_resource(const XmlNodeList& /*Nodes*/, std::int16_t /*item_number*/,
                                const std::string& /*temp_dir*/) {}
};

// The label and description that every editable kind takes.
class EditableValue : public PanelValue, public virtual EditablePanel {
 public:
  void label(const std::string& label_caption) override { label_ = label_caption; }
  void description(const std::string& label_caption) override { description_ = label_caption; }
  const std::string& label() const { return label_; }
  const std::string& description() const { return description_; }

 private:
  std::string label_;
  std::string description_;
};

}  // namespace brightloom
