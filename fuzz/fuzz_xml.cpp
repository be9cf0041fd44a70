// The XML layer: parse, walk with every DOM call, gather text, save and reload. No crash, no
// stack exhaustion on deep documents, and a saved document reads back to the same document.
// Then the editor's configuration walk, import and write-back over the same document, in the
// editor's own core: whatever the document, every failure is a PanelError, no path a value is
// fed leads outside the work folder, and nothing from outside is imported.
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

#include "fuzz/scratch_folder.hpp"
#include "panels/entry.hpp"
#include "panels/panel_kinds.hpp"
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

// Every path the walk feeds a value lies inside the work folder.
void check_fed(const std::string& path) {
  if (path.empty() || path == brightloom::kNullValue) return;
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

// The editor's core as the programs run it, without widgets: the walk feeds the values by
// position, and the flush imports and writes them back. The walk never throws and records only
// positions 1 to 100; no value it feeds leads outside the work folder; the flush either writes
// or throws a PanelError.
void walk_and_write_back(const std::string& text) {
  brightloom::EditorCore core(brightloom::PackagePasswords{});
  if (!core.config_doc.load_string(text)) return;
  core.temp_folder = work;
  core.load_controls(core.config_doc.childNodes());
  if (core.item_count < 0 || core.at(0) != nullptr) std::abort();
  for (int i = 1; i <= core.item_count; ++i) {
    const auto n = static_cast<std::int16_t>(i);
    const brightloom::Position* p = core.at(n);
    if (p == nullptr) continue;
    if (p->used && n > brightloom::ConfigWalk::kMaxRecorded) std::abort();
    if (const auto* title = core.value_at<brightloom::TitleValue>(n)) check_fed(title->img_path());
    if (const auto* picture = core.value_at<brightloom::PictureValue>(n)) {
      check_fed(picture->current_path());
      check_fed(picture->default_path());
    }
    if (const auto* sound = core.value_at<brightloom::SoundValue>(n)) {
      check_fed(sound->current_path());
      check_fed(sound->default_path());
    }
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
