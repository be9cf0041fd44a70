#include "studio/config_walk.hpp"

#include <cmath>
#include <limits>
#include <map>

#include "panels/entry.hpp"

namespace brightloom {

namespace {

void record(std::array<bool, 101>& table, std::int16_t n) {
  // Above the last slot a panel is shown but never written back.
  if (n < 1 || n > ConfigWalk::kMaxRecorded) {
    throw PanelError("position " + std::to_string(n) + " has no slot to be written back");
  }
  table[static_cast<std::size_t>(n)] = true;
}

std::string value_of(const XmlNode& nod) {
  return first_value_node(nod).nodeValue();
}

}  // namespace

void ConfigWalk::reset() {
  item_count = 0;
  last_top = 0;
  image_used.fill(false);
  slider_used.fill(false);
  sound_used.fill(false);
  combo_used.fill(false);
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
    if (control_type == "title_image") {
      TitlePanel& p = host_.load_banner_ctrl(n);
      place(p, n, true);
      feed_title(p, nod);
    } else if (control_type == "image") {
      PicturePanel& p = host_.load_file_browser(n);
      place(p, n, true);
      feed_image(p, nod, n);
    } else if (control_type == "slider") {
      SliderPanel& p = host_.load_slider_ctrl(n);
      place(p, n, false);
      feed_slider(p, nod, n);
    } else if (control_type == "sound") {
      SoundPanel& p = host_.load_sound_ctrl(n);
      place(p, n, false);
      feed_sound(p, nod, n);
    } else if (control_type == "combo") {
      ComboPanel& p = host_.load_combo_ctrl(n);
      place(p, n, false);
      feed_combo(p, nod, n);
    }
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

void ConfigWalk::feed_title(TitlePanel& p, const XmlNode& nod) {
  const std::string value = value_of(nod);
  const auto path = file_value(value);
  // As a picture that does not load: the panel stays hidden.
  if (!path) throw PanelError("the package may not name " + value);
  p.image(*path);
  p.set_Visible(true);
}

void ConfigWalk::feed_image(PicturePanel& p, const XmlNode& nod, std::int16_t n) {
  p.label(entry_attribute(nod, "label"));
  p.description(entry_attribute(nod, "desc"));
  p.default_(file_value(entry_attribute(nod, "default_value")).value_or(kNullValue));
  p.set_Visible(true);
  const std::string v = value_of(nod);
  if (!is_null_value(v)) {
    if (const auto path = file_value(v)) p.current_pic(*path);
  }
  record(image_used, n);
}

void ConfigWalk::feed_slider(SliderPanel& p, const XmlNode& nod, std::int16_t n) {
  p.label(entry_attribute(nod, "label"));
  p.description(entry_attribute(nod, "desc"));
  p.min_val(to_int16(entry_attribute(nod, "min")));
  p.max_val(to_int16(entry_attribute(nod, "max")));
  p.default_(to_int16(entry_attribute(nod, "default_value")));
  p.set_Visible(true);
  p.current_val(to_int16(value_of(nod)));
  record(slider_used, n);
}

void ConfigWalk::feed_sound(SoundPanel& p, const XmlNode& nod, std::int16_t n) {
  p.label(entry_attribute(nod, "label"));
  p.description(entry_attribute(nod, "desc"));
  p.set_Visible(true);
  p.default_(file_value(entry_attribute(nod, "default_value")).value_or(kNullValue));
  // Recorded before the value is read.
  record(sound_used, n);
  const std::string v = value_of(nod);
  if (!is_null_value(v)) {
    if (const auto path = file_value(v)) p.mp3(*path);
  }
}

void ConfigWalk::feed_combo(ComboPanel& p, const XmlNode& nod, std::int16_t n) {
  p.label(entry_attribute(nod, "label"));
  p.description(entry_attribute(nod, "desc"));
  p.set_Visible(true);
  const XmlNodeList children = nod.childNodes();
  const std::size_t count = children.length();
  // The current value is the entry's last child, when that is text.
  const XmlNode last = children.item(count == 0 ? 0 : count - 1);
  const bool has_current = count > 0 && is_text(last);
  const std::string current = has_current ? last.nodeValue() : std::string();
  for (std::size_t j = 0; j < count; ++j) {
    const XmlNode c = children.item(j);
    // The options end at the first child that is no option, normally the trailing value.
    if (c.nodeType() != kElementNode) return;
    const XmlNode label = c.attributes().getNamedItem("label");
    const XmlNode first = c.childNodes().item(0);
    if (!label || !is_text(first)) return;
    p.add_item(label.nodeValue(), first.nodeValue());
    if (has_current && first.nodeValue() == current) {
      p.selected_item(label.nodeValue());
      record(combo_used, n);
    }
  }
}

}  // namespace brightloom
