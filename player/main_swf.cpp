#include "player/main_swf.hpp"

namespace brightloom {

void find_node_value(const XmlNodeList& nodes, const std::string& name, std::string& value) {
  const std::size_t n = nodes.length();
  for (std::size_t i = 0; i < n; ++i) {
    const XmlNode node = nodes.item(i);
    if (node.nodeType() == kTextNode && node.parentNode().nodeName() == name) {
      value = node.nodeValue();
    }
    if (node.hasChildNodes()) find_node_value(node.childNodes(), name, value);
  }
}

MainSwf find_main_swf(const std::string& swf_folder) {
  XmlDocument doc;
  if (!doc.load(swf_folder + "/config.xml")) return {};
  std::string value;
  find_node_value(doc.childNodes(), "main_swf", value);
  if (value.empty()) return {MainSwf::kNoMainSwf, {}};
  return {MainSwf::kFound, swf_folder + "/" + value};
}

}  // namespace brightloom
