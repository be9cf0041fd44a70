#include "player/main_swf.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace brightloom {

namespace {

namespace fs = std::filesystem;

// True when folder / name stays inside folder, also after resolving links that exist.
bool inside_folder(const std::string& folder, const std::string& name) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
  if (ec) return false;
  const fs::path target = fs::weakly_canonical(fs::path(folder + "/" + name), ec);
  if (ec) return false;
  const auto [root_end, ignored] =
      std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  return root_end == root.end() && target != root;
}

}  // namespace

void find_node_value(const XmlNodeList& nodes, const std::string& name, std::string& value) {
  for_each_node(nodes, [&](const XmlNode& node) {
    if (node.nodeType() == kTextNode && node.parentNode().nodeName() == name) {
      value = node.nodeValue();
    }
  });
}

MainSwf find_main_swf(const std::string& swf_folder) {
  XmlDocument doc;
  if (!doc.load(swf_folder + "/config.xml")) return {};
  std::string value;
  find_node_value(doc.childNodes(), "main_swf", value);
  if (value.empty()) return {MainSwf::kNoMainSwf, {}};
  // The package decides what is played, never what lies beside it.
  if (!inside_folder(swf_folder, value)) return {MainSwf::kOutsidePackage, {}};
  return {MainSwf::kFound, swf_folder + "/" + value};
}

}  // namespace brightloom
