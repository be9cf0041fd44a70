#include "studio/config_walk.hpp"

#include <cmath>
#include <limits>
#include <map>

#include "panels/entry.hpp"

namespace brightloom {

// Feeding one entry at position n: "shown" on its panel, the record in the positions table.
class ConfigWalk::EntryFeeding : public Feeding {
 public:
  EntryFeeding(ConfigWalk& walk, Panel& panel, std::int16_t n)
      : walk_(walk), panel_(panel), n_(n) {}

  void show() override { panel_.set_Visible(true); }
  void record() override {
    // Above the last slot a panel is shown but never written back.
    if (n_ < 1 || n_ > kMaxRecorded) {
      throw PanelError("position " + std::to_string(n_) + " has no slot to be written back");
    }
    walk_.positions_[static_cast<std::size_t>(n_)].used = true;
  }
  std::optional<std::string> file_value(const std::string& value) const override {
    return walk_.file_value(value);
  }

 private:
  ConfigWalk& walk_;
  Panel& panel_;
  std::int16_t n_;
};

void ConfigWalk::reset() {
  item_count = 0;
  last_top = 0;
  positions_.clear();
}

const Position* ConfigWalk::at(std::int16_t n) const {
  if (n < 0 || static_cast<std::size_t>(n) >= positions_.size()) return nullptr;
  const Position& p = positions_[static_cast<std::size_t>(n)];
  return p.kind == nullptr ? nullptr : &p;
}

Position& ConfigWalk::stand(std::int16_t n, const PanelKind& kind) {
  if (n < 0) throw PanelError("no position " + std::to_string(n));
  const auto index = static_cast<std::size_t>(n);
  if (index >= positions_.size()) positions_.resize(index + 1);
  Position& p = positions_[index];
  p.kind = &kind;
  p.value = kind.make_value();
  p.used = false;
  return p;
}

bool ConfigWalk::used(std::string_view type, std::int16_t n) const {
  const Position* p = at(n);
  return p != nullptr && p->used && type == p->kind->type;
}

void ConfigWalk::load_controls(const XmlNodeList& Nodes) {
  // The last `type` read among the children of each parent.
  std::map<pugi::xml_node, std::string> last_type;
  for_each_node(Nodes, [&](const XmlNode& node) {
    if (node.nodeType() != kElementNode || node.attributes().length() == 0) return;
    std::string& t = last_type[node.parentNode().raw()];
    const XmlNode type = node.attributes().getNamedItem("type");
    if (type) {
      t = type.nodeValue();
      if (!t.empty()) render_control(t, node);
    } else if (!t.empty()) {
      // Attributes but no `type`, after a typed sibling: it takes a position, as entries
      // are numbered, so that the entries after it still find their own nodes; but it
      // names no kind, so it gets no panel (rather than one of its sibling's kind).
      try {
        next_position();
      } catch (const PanelError&) {
      }
    }
  });
}

std::int16_t ConfigWalk::next_position() {
  // The counter is 16-bit: entries past its end get no position rather than a wrapped one.
  if (item_count == std::numeric_limits<std::int16_t>::max()) {
    throw PanelError("too many config entries");
  }
  return ++item_count;
}

void ConfigWalk::render_control(const std::string& control_type, const XmlNode& nod) {
  try {
    const std::int16_t n = next_position();
    const PanelKind* kind = find_panel_kind(control_type);
    // Any other text: the position is used up and no panel is made.
    if (kind == nullptr) return;
    PanelValue& value = *stand(n, *kind).value;
    const LoadedPanel panel = host_.load(*kind, n, value);
    place(panel.placed, n, kind->first_kind);
    EntryFeeding feeding(*this, panel.placed, n);
    kind->feed(panel.fed, nod, feeding);
  } catch (const PanelError&) {
    // The entry's feeding ends here; what was done stays done and the walk goes on.
  }
}

void ConfigWalk::place(Panel& panel, std::int16_t n, bool first_kind) {
  // Only a title or picture panel at position 1 stands at the very top; every other panel
  // goes one panel height below the cursor, even when nothing was placed before it.
  const double top = (n == 1 && first_kind) ? last_top + kGap : last_top + kPanelHeight + kGap;
  panel.set_Top(top);
  // The cursor takes the Top the panel reports: a panel widget stands at the nearest whole
  // pixel (15 twips), so a Top of 100 comes back as 105. What it reports is rounded to the
  // nearest whole twip, halves to even.
  const double reported = std::nearbyint(panel.Top());
  if (!(reported >= std::numeric_limits<std::int32_t>::min() &&
        reported <= std::numeric_limits<std::int32_t>::max())) {
    throw PanelError("panel reports no usable Top");
  }
  last_top = static_cast<std::int32_t>(reported);
  host_.set_Height(static_cast<double>(kPanelHeight) + last_top + kGap);
}

std::optional<std::string> ConfigWalk::file_value(const std::string& value) const {
  const std::string path = full_path(temp_folder, value);
  if (resolve_package_path(temp_folder, path) == PackagePath::kRefused) return std::nullopt;
  return path;
}

}  // namespace brightloom
