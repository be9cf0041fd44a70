/*
 * Finds the movie a package names to play. It reads swf_folder/config.xml and takes the last text
 * under a main_swf element. It accepts the joined path only when that path stays inside
 * swf_folder.
 */
#include "player/main_swf.hpp"

#include "platform/file_io.hpp"

namespace brightloom {

void find_node_value(const XmlNodeList& nodes, const std::string& name, std::string& value) {
  for_each_node(nodes, [&](const XmlNode& node) {
    if (node.nodeType() == kTextNode && node.parentNode().nodeName() == name) {
      value = node.nodeValue();
    }
  });
}

MainSwf find_main_swf(const std::string& swf_folder) {
  XmlDocument doc;
  // A config that does not load returns the default status, kNoConfig.
  if (!doc.load(swf_folder + "/config.xml")) return {};
  std::string value;
  find_node_value(doc.childNodes(), "main_swf", value);
  if (value.empty()) return {MainSwf::kNoMainSwf, {}};
  // The package decides what is played, never what lies beside it.
  if (!lies_inside(swf_folder + "/" + value, swf_folder)) return {MainSwf::kOutsidePackage, {}};
  return {MainSwf::kFound, swf_folder + "/" + value};
}

}  // namespace brightloom
