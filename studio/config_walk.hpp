#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panels/panel.hpp"
#include "panels/panel_kinds.hpp"
#include "platform/xml.hpp"

namespace brightloom {

// A panel as the walk gets it: where it stands, and what takes the entry's members (the widget
// over the value, or the value itself where there is no widget).
struct LoadedPanel {
  Panel& placed;
  PanelMembers& fed;
};

// Where the walk gets its panels: a panel of the kind for position n, newly loaded over value
// at Left 120, 9135 x 2535 twips and hidden, and the window whose height follows the column. A
// position holds one panel at most; a load that fails throws PanelError.
class PanelHost {
 public:
  virtual ~PanelHost() = default;
  virtual LoadedPanel load(const PanelKind& kind, std::int16_t n, PanelValue& value) = 0;
  // The window's outer height, twips.
  virtual void set_Height(double height) = 0;
};

// What stands at one entry position.
struct Position {
  // Null where no panel of a known kind stands.
  const PanelKind* kind = nullptr;
  std::unique_ptr<PanelValue> value;
  // Recorded for the write-back passes: the "used" tables.
  bool used = false;
};

// The configuration walk: numbers the config entries of a document in pre-order, makes the
// value of each entry of a known kind and loads, stacks and feeds its panel, and records which
// positions the write-back passes visit.
class ConfigWalk {
 public:
  // Every panel element has the template's height.
  static constexpr std::int32_t kPanelHeight = 2535;
  static constexpr std::int32_t kGap = 100;
  // Positions 1 to kMaxRecorded have a slot in the "used" tables.
  static constexpr std::int16_t kMaxRecorded = 100;

  explicit ConfigWalk(PanelHost& host) : host_(host) {}
  virtual ~ConfigWalk() = default;

  // Before every walk: counter and cursor at 0, no values, nothing recorded.
  void reset();

  // Walks Nodes and everything below them, depth-first in document order. Never throws on a
  // bad entry: a failing step ends that entry's feeding and the walk goes on.
  void load_controls(const XmlNodeList& Nodes);
  // Counts one entry and, for a kind of the table, makes its value, loads, places and feeds
  // its panel.
  void render_control(const std::string& control_type, const XmlNode& nod);

  // What stands at position n; null where nothing does.
  const Position* at(std::int16_t n) const;
  // A new value of kind at position n, unrecorded, in place of what stood there.
  Position& stand(std::int16_t n, const PanelKind& kind);
  // Whether position n is recorded for an entry of the given type.
  bool used(std::string_view type, std::int16_t n) const;
  bool image_used(std::int16_t n) const { return used("image", n); }
  bool slider_used(std::int16_t n) const { return used("slider", n); }
  bool sound_used(std::int16_t n) const { return used("sound", n); }
  bool combo_used(std::int16_t n) const { return used("combo", n); }
  // The value at position n when it is a V.
  template <typename V>
  V* value_at(std::int16_t n) const {
    const Position* p = at(n);
    return p == nullptr ? nullptr : dynamic_cast<V*>(p->value.get());
  }

  // The work folder, without a trailing "/"; values and defaults are made full paths with it.
  std::string temp_folder;
  std::int16_t item_count = 0;
  // Top of the panel placed last, twips.
  std::int32_t last_top = 0;

 protected:
  PanelHost& host() { return host_; }
  // What stands at each position, indexed by position; grows with the walk.
  std::vector<Position> positions_;

 private:
  class EntryFeeding;

  std::int16_t next_position();
  void place(Panel& panel, std::int16_t n, bool first_kind);
  // The full path of a file value or default; none when the package may not name it (it leads
  // outside the work folder, or to something other than a file): then the panel gets no file.
  std::optional<std::string> file_value(const std::string& value) const;

  PanelHost& host_;
};

}  // namespace brightloom
