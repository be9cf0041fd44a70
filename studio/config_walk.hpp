#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "panels/panel.hpp"
#include "platform/xml.hpp"

namespace brightloom {

// Where the walk gets its panels: element n of each kind's control array, newly loaded at
// Left 120, 9135 x 2535 twips and hidden, and the window whose height follows the column.
// A load that fails throws PanelError.
class PanelHost {
 public:
  virtual ~PanelHost() = default;
  virtual TitlePanel& load_banner_ctrl(std::int16_t n) = 0;
  virtual PicturePanel& load_file_browser(std::int16_t n) = 0;
  virtual SliderPanel& load_slider_ctrl(std::int16_t n) = 0;
  virtual SoundPanel& load_sound_ctrl(std::int16_t n) = 0;
  virtual ComboPanel& load_combo_ctrl(std::int16_t n) = 0;
  // The window's outer height, twips.
  virtual void set_Height(double height) = 0;
  // Element n of a kind's array for the write-back passes; null when it is not loaded.
  virtual PicturePanel* find_file_browser(std::int16_t) { return nullptr; }
  virtual SliderPanel* find_slider_ctrl(std::int16_t) { return nullptr; }
  virtual SoundPanel* find_sound_ctrl(std::int16_t) { return nullptr; }
  virtual ComboPanel* find_combo_ctrl(std::int16_t) { return nullptr; }
};

// The configuration walk: numbers the config entries of a document in pre-order, loads and
// stacks one panel per entry of a known kind, feeds it, and records which positions the
// write-back passes visit.
class ConfigWalk {
 public:
  // Every panel element has the template's height.
  static constexpr std::int32_t kPanelHeight = 2535;
  static constexpr std::int32_t kGap = 100;
  // Positions 1 to kMaxRecorded have a slot in the "used" tables.
  static constexpr std::int16_t kMaxRecorded = 100;

  explicit ConfigWalk(PanelHost& host) : host_(host) {}
  virtual ~ConfigWalk() = default;

  // Before every walk: counter and cursor at 0, all tables False.
  void reset();

  // Walks Nodes and everything below them, depth-first in document order. Never throws on a
  // bad entry: a failing step ends that entry's feeding and the walk goes on.
  void load_controls(const XmlNodeList& Nodes);
  // Counts one entry and, for one of the five kinds, loads, places and feeds its panel.
  void render_control(const std::string& control_type, const XmlNode& nod);

  // The work folder, without a trailing "/"; values and defaults are made full paths with it.
  std::string temp_folder;
  std::int16_t item_count = 0;
  // Top of the panel placed last, twips.
  std::int32_t last_top = 0;
  std::array<bool, 101> image_used{};
  std::array<bool, 101> slider_used{};
  std::array<bool, 101> sound_used{};
  std::array<bool, 101> combo_used{};

 protected:
  PanelHost& host() { return host_; }

 private:
  std::int16_t next_position();
  void place(Panel& panel, std::int16_t n, bool first_kind);
  // The full path of a file value or default; none when the package may not name it (it leads
  // outside the work folder, or to something other than a file): then the panel gets no file.
  std::optional<std::string> file_value(const std::string& value) const;
  void feed_title(TitlePanel& p, const XmlNode& nod);
  void feed_image(PicturePanel& p, const XmlNode& nod, std::int16_t n);
  void feed_slider(SliderPanel& p, const XmlNode& nod, std::int16_t n);
  void feed_sound(SoundPanel& p, const XmlNode& nod, std::int16_t n);
  void feed_combo(ComboPanel& p, const XmlNode& nod, std::int16_t n);

  PanelHost& host_;
};

}  // namespace brightloom
