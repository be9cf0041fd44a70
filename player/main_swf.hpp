#pragma once

#include <string>

#include "platform/xml.hpp"

namespace brightloom {

// Pre-order walk: every text node whose parent is named `name` overwrites value, so the last
// one in document order wins. CDATA, attributes and empty elements give nothing.
void find_node_value(const XmlNodeList& nodes, const std::string& name, std::string& value);

struct MainSwf {
  // kOutsidePackage: main_swf leads out of swf_folder; such a movie is never played.
  enum Status { kNoConfig, kNoMainSwf, kOutsidePackage, kFound };
  Status status = kNoConfig;
  std::string movie;  // swf_folder + "/" + the text of main_swf
};

// Reads swf_folder/config.xml and finds its main movie.
MainSwf find_main_swf(const std::string& swf_folder);

}  // namespace brightloom
