// The XML layer: parse, walk with every DOM call, gather text, save and reload. No crash, no
// stack exhaustion on deep documents, and a saved document reads back to the same document.
// Then the editor's configuration walk, import and write-back over the same document, with panels
// made of the widget-free panel values: whatever the document, every failure is a PanelError, no
// path a panel is fed leads outside the work folder, and nothing from outside is imported.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <map>
#include <memory>

#include "fuzz/scratch_folder.hpp"
#include "panels/combo_value.hpp"
#include "panels/entry.hpp"
#include "panels/picture_value.hpp"
#include "panels/sound_value.hpp"
#include "platform/xml.hpp"
#include "player/main_swf.hpp"
#include "studio/editor_core.hpp"

namespace {

using brightloom::XmlDocument;
using brightloom::XmlNode;
using brightloom::XmlNodeList;

std::string folder;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// A work folder as an open package has it, and a file beside it that no value may reach.
std::string work;
std::string resource;
constexpr const char* kSecret = "secret beside the work folder";

// Every path the walk feeds a panel lies inside the work folder.
void check_fed(const std::string& path) {
  if (path == brightloom::kNullValue) return;
  if (brightloom::resolve_package_path(work, path) == brightloom::PackagePath::kRefused) {
    std::fprintf(stderr, "fed a path outside the work folder: %s\n", path.c_str());
    std::abort();
  }
}

// The import took nothing from outside; what it added goes again.
void check_and_clear_resource() {
  for (const auto& entry : std::filesystem::directory_iterator(resource)) {
    if (entry.path().filename() == "pic.png") continue;
    if (slurp(entry.path().string()).find(kSecret) != std::string::npos) {
      std::fprintf(stderr, "imported from outside: %s\n", entry.path().c_str());
      std::abort();
    }
    std::filesystem::remove_all(entry.path());
  }
}

// pugixml reads comments holding "--" or ending in "-", which XML forbids, and writes them with
// "- " in place of each such "-"; that is the one change a save may make.
std::string as_saved_comment(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    out += value[i];
    if (value[i] == '-' && (i + 1 == value.size() || value[i + 1] == '-')) out += ' ';
  }
  return out;
}

// Pre-order through every node with the calls the programs use; a digest of what it saw.
std::string walk(const XmlDocument& doc) {
  std::string seen;
  brightloom::for_each_node(doc.childNodes(), [&](const XmlNode& node) {
    if (!node) std::abort();
    const std::string value = node.nodeType() == brightloom::kCommentNode
                                  ? as_saved_comment(node.nodeValue())
                                  : node.nodeValue();
    seen += std::to_string(node.nodeType()) + node.nodeName() + "=" + value + ";";
    const XmlNode parent = node.parentNode();
    if (!parent || !parent.hasChildNodes()) std::abort();
    const auto attributes = node.attributes();
    for (std::size_t i = 0; i < attributes.length(); ++i) {
      const XmlNode a = attributes.item(i);
      if (!attributes.getNamedItem(a.nodeName())) std::abort();
      seen += "@" + a.nodeName() + "=" + a.text();
    }
  });
  std::string main_swf;
  brightloom::find_node_value(doc.childNodes(), "main_swf", main_swf);
  return seen + "|" + doc.documentElement().text() + "|" + main_swf;
}

// One stand-in for every kind of panel, holding its value as the real panels do.
class ValuePanel : public brightloom::TitlePanel,
                   public brightloom::PicturePanel,
                   public brightloom::SliderPanel,
                   public brightloom::SoundPanel,
                   public brightloom::ComboPanel {
 public:
  void set_Top(double top) override { top_ = top; }
  double Top() const override { return top_; }
  double Height() const override { return 2535; }
  void set_Visible(bool) override {}
  void image(const std::string& path) override { check_fed(path); }
  void label(const std::string&) override {}
  void description(const std::string&) override {}
  void default_(const std::string& path) override {
    check_fed(path);
    picture_.set_default(path);
    sound_.set_default(path);
  }
  void current_pic(const std::string& path) override {
    check_fed(path);
    picture_.set_current(path);
  }
  void mp3(const std::string& path) override {
    check_fed(path);
    sound_.set(path);
  }
  void min_val(std::int16_t) override {}
  void max_val(std::int16_t) override {}
  void default_(std::int16_t) override {}
  void current_val(std::int16_t val) override { slider_ = val; }
  void add_item(const std::string&, const std::string& Value) override {
    selected_ = combo_.add(Value);
  }
  void selected_item(const std::string&) override {}
  void save(const XmlNodeList& Nodes, std::int16_t item_number) override {
    // Each position is one kind; the write-back loop calls the kind that loaded it.
    switch (kind) {
      case 'p':
        picture_.save(Nodes, item_number);
        break;
      case 's':
        sound_.save(Nodes, item_number);
        break;
      case 'c':
        combo_.save(Nodes, item_number, selected_);
        break;
      default:
        brightloom::set_value_text(
            brightloom::first_value_node(brightloom::entry_node(Nodes, item_number)),
            std::to_string(slider_));
    }
  }
  void copy_to_resource(const XmlNodeList& Nodes, std::int16_t item_number,
                        const std::string& temp_dir) override {
    if (kind == 'p') picture_.copy_to_resource(Nodes, item_number, temp_dir);
    if (kind == 's') sound_.copy_to_resource(Nodes, item_number, temp_dir);
  }

  char kind = 'l';

 private:
  double top_ = 0;
  brightloom::PictureValue picture_;
  brightloom::SoundValue sound_;
  brightloom::ComboValue combo_;
  int selected_ = 0;
  std::int16_t slider_ = 0;
};

class ValueHost : public brightloom::PanelHost {
 public:
  brightloom::TitlePanel& load_banner_ctrl(std::int16_t n) override { return load(n, 't'); }
  brightloom::PicturePanel& load_file_browser(std::int16_t n) override { return load(n, 'p'); }
  brightloom::SliderPanel& load_slider_ctrl(std::int16_t n) override { return load(n, 'l'); }
  brightloom::SoundPanel& load_sound_ctrl(std::int16_t n) override { return load(n, 's'); }
  brightloom::ComboPanel& load_combo_ctrl(std::int16_t n) override { return load(n, 'c'); }
  void set_Height(double) override {}
  brightloom::PicturePanel* find_file_browser(std::int16_t n) override { return find(n, 'p'); }
  brightloom::SliderPanel* find_slider_ctrl(std::int16_t n) override { return find(n, 'l'); }
  brightloom::SoundPanel* find_sound_ctrl(std::int16_t n) override { return find(n, 's'); }
  brightloom::ComboPanel* find_combo_ctrl(std::int16_t n) override { return find(n, 'c'); }

 private:
  ValuePanel& load(std::int16_t n, char kind) {
    // Positions are unique over the whole document.
    if (panels_.count(n) != 0) std::abort();
    auto& panel = panels_[n];
    panel = std::make_unique<ValuePanel>();
    panel->kind = kind;
    return *panel;
  }
  ValuePanel* find(std::int16_t n, char kind) {
    const auto it = panels_.find(n);
    return it != panels_.end() && it->second->kind == kind ? it->second.get() : nullptr;
  }
  std::map<std::int16_t, std::unique_ptr<ValuePanel>> panels_;
};

// The walk never throws and records positions 1 to 100 only for panels it loaded; the
// write-back then either writes or throws a PanelError.
void walk_and_write_back(const std::string& text) {
  ValueHost host;
  brightloom::EditorCore core(brightloom::PackagePasswords{}, host);
  if (!core.config_doc.load_string(text)) return;
  core.temp_folder = work;
  core.load_controls(core.config_doc.childNodes());
  if (core.item_count < 0 || core.image_used[0] || core.slider_used[0] || core.sound_used[0] ||
      core.combo_used[0]) {
    std::abort();
  }
  try {
    core.flush();
  } catch (const brightloom::PanelError&) {
  }
  check_and_clear_resource();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = brightloom::fuzzing::scratch_folder("xml");
  work = folder + "/work";
  resource = work + "/resource";
  std::filesystem::create_directories(resource);
  std::ofstream(resource + "/pic.png") << "picture";
  std::ofstream(folder + "/secret") << kSecret;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  XmlDocument doc;
  if (!doc.load_string(std::string(reinterpret_cast<const char*>(data), size))) return 0;
  const std::string first = walk(doc);

  // What the layer writes, it reads back as the same document.
  const std::string a = folder + "/a.xml", b = folder + "/b.xml";
  if (!doc.save(a)) std::abort();
  XmlDocument again;
  if (!again.load(a)) std::abort();
  if (walk(again) != first) std::abort();
  if (!again.save(b) || slurp(a) != slurp(b)) std::abort();

  // A list taken before a change sees it.
  XmlNode root = again.documentElement();
  const XmlNodeList kids = root.childNodes();
  kids.length();
  root.set_text("x");
  if (kids.length() != 1 || kids.item(0).nodeValue() != "x" || root.text() != "x") std::abort();
  std::remove(a.c_str());
  std::remove(b.c_str());

  walk_and_write_back(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
