#include "platform/xml.hpp"

#include "platform/file_io.hpp"

#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace brightloom {

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments;

void append_text(pugi::xml_node node, std::string& out) {
  for (auto child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      out += child.value();
    } else if (child.type() == pugi::node_element) {
      append_text(child, out);
    }
  }
}

}  // namespace

int XmlNode::nodeType() const {
  if (attr_) return kAttributeNode;
  switch (node_.type()) {
    case pugi::node_element:
      return kElementNode;
    case pugi::node_pcdata:
      return kTextNode;
    case pugi::node_cdata:
      return kCdataNode;
    case pugi::node_pi:
      return kProcessingInstructionNode;
    case pugi::node_comment:
      return kCommentNode;
    case pugi::node_document:
      return kDocumentNode;
    default:
      return 0;
  }
}

std::string XmlNode::nodeName() const {
  if (attr_) return attr_.name();
  switch (node_.type()) {
    case pugi::node_pcdata:
      return "#text";
    case pugi::node_cdata:
      return "#cdata-section";
    case pugi::node_comment:
      return "#comment";
    case pugi::node_document:
      return "#document";
    default:
      return node_.name();
  }
}

std::string XmlNode::nodeValue() const {
  if (attr_) return attr_.value();
  switch (node_.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
      return node_.value();
    default:
      return {};
  }
}

void XmlNode::set_nodeValue(const std::string& value) {
  if (attr_) {
    attr_.set_value(value.c_str());
  } else {
    node_.set_value(value.c_str());
  }
}

std::string XmlNode::text() const {
  if (attr_) return attr_.value();
  if (node_.type() == pugi::node_element || node_.type() == pugi::node_document) {
    std::string out;
    append_text(node_, out);
    return out;
  }
  return nodeValue();
}

void XmlNode::set_text(const std::string& value) {
  if (attr_ || node_.type() != pugi::node_element) {
    set_nodeValue(value);
    return;
  }
  while (node_.first_child()) node_.remove_child(node_.first_child());
  node_.append_child(pugi::node_pcdata).set_value(value.c_str());
}

XmlNodeList XmlNode::childNodes() const {
  return attr_ ? XmlNodeList() : XmlNodeList(node_);
}

XmlNamedNodeMap XmlNode::attributes() const {
  return (attr_ || node_.type() != pugi::node_element) ? XmlNamedNodeMap() : XmlNamedNodeMap(node_);
}

bool XmlNode::hasChildNodes() const {
  return !attr_ && node_.first_child();
}

XmlNode XmlNode::parentNode() const {
  if (attr_) return XmlNode();
  return XmlNode(node_.parent());
}

std::size_t XmlNodeList::length() const {
  std::size_t n = 0;
  for (auto c = parent_.first_child(); c; c = c.next_sibling()) ++n;
  return n;
}

XmlNode XmlNodeList::item(std::size_t index) const {
  auto c = parent_.first_child();
  for (; c && index > 0; --index) c = c.next_sibling();
  return XmlNode(c);
}

std::size_t XmlNamedNodeMap::length() const {
  std::size_t n = 0;
  for (auto a = owner_.first_attribute(); a; a = a.next_attribute()) ++n;
  return n;
}

XmlNode XmlNamedNodeMap::item(std::size_t index) const {
  auto a = owner_.first_attribute();
  for (; a && index > 0; --index) a = a.next_attribute();
  return a ? XmlNode(a, owner_) : XmlNode();
}

XmlNode XmlNamedNodeMap::getNamedItem(const std::string& name) const {
  auto a = owner_.attribute(name.c_str());
  return a ? XmlNode(a, owner_) : XmlNode();
}

bool XmlDocument::load(const std::string& path) {
  const auto result = doc_.load_file(path.c_str(), kParseOptions);
  if (!result) doc_.reset();
  return static_cast<bool>(result);
}

bool XmlDocument::load_string(const std::string& text) {
  const auto result = doc_.load_string(text.c_str(), kParseOptions);
  if (!result) doc_.reset();
  return static_cast<bool>(result);
}

std::string XmlDocument::xml() const {
  std::ostringstream out;
  doc_.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

bool XmlDocument::save(const std::string& path) const {
  return !write_all_atomically(path, xml());
}

}  // namespace brightloom
