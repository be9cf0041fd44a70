// The XML layer: parse, walk with every DOM call, gather text, save and reload. No crash, no
// stack exhaustion on deep documents, and a saved document reads back to the same document.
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

#include "platform/xml.hpp"
#include "player/main_swf.hpp"

namespace {

using brightloom::XmlDocument;
using brightloom::XmlNode;
using brightloom::XmlNodeList;

std::string folder;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
  std::vector<std::pair<XmlNodeList, std::size_t>> pending{{doc.childNodes(), 0}};
  while (!pending.empty()) {
    auto& [list, next] = pending.back();
    if (next >= list.length()) {
      pending.pop_back();
      continue;
    }
    const XmlNode node = list.item(next++);
    if (!node) std::abort();
    const std::string value = node.nodeType() == brightloom::kCommentNode
                                  ? as_saved_comment(node.nodeValue())
                                  : node.nodeValue();
    seen += std::to_string(node.nodeType()) + node.nodeName() + "=" + value + ";";
    if (node.parentNode().raw() != list.item(0).parentNode().raw()) std::abort();
    const auto attributes = node.attributes();
    for (std::size_t i = 0; i < attributes.length(); ++i) {
      const XmlNode a = attributes.item(i);
      if (!attributes.getNamedItem(a.nodeName())) std::abort();
      seen += "@" + a.nodeName() + "=" + a.text();
    }
    if (node.hasChildNodes()) pending.emplace_back(node.childNodes(), 0);
  }
  std::string main_swf;
  brightloom::find_node_value(doc.childNodes(), "main_swf", main_swf);
  return seen + "|" + doc.documentElement().text() + "|" + main_swf;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/blfuzz-xml-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  folder = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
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
  return 0;
}
