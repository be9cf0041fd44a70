#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace brightloom {

// A thin DOM over pugixml with the calls the editor and the player use. Handles are cheap and
// null-safe: calls on a null node give empty results. White-space-only text between elements
// is no node; comments, CDATA sections and processing instructions are nodes.
enum NodeType : int {
  kElementNode = 1,
  kAttributeNode = 2,
  kTextNode = 3,
  kCdataNode = 4,
  kProcessingInstructionNode = 7,
  kCommentNode = 8,
  kDocumentNode = 9,
};

class XmlNodeList;
class XmlNamedNodeMap;

class XmlNode {
 public:
  XmlNode() = default;
  explicit XmlNode(pugi::xml_node node) : node_(node) {}
  explicit XmlNode(pugi::xml_attribute attr, pugi::xml_node owner) : node_(owner), attr_(attr) {}

  explicit operator bool() const { return attr_ ? true : static_cast<bool>(node_); }

  int nodeType() const;
  std::string nodeName() const;
  std::string nodeValue() const;
  void set_nodeValue(const std::string& value);
  // Element: all text below it, in document order. Other nodes: their value.
  std::string text() const;
  // Element: replaces its children by one text node. Other nodes: sets their value.
  void set_text(const std::string& value);

  XmlNodeList childNodes() const;
  XmlNamedNodeMap attributes() const;
  bool hasChildNodes() const;
  XmlNode parentNode() const;

  // Changes to the tree must go through this layer, which keeps the lists' caches right.
  pugi::xml_node raw() const { return node_; }

 private:
  pugi::xml_node node_;
  pugi::xml_attribute attr_;
};

// The children of one node, live. pugixml only links siblings, so the list keeps them in a
// vector, filled on first use and again after the layer changed that node's children: a walk
// by index is then linear, not quadratic.
class XmlNodeList {
 public:
  XmlNodeList() = default;
  explicit XmlNodeList(pugi::xml_node parent) : parent_(parent) {}
  std::size_t length() const;
  XmlNode item(std::size_t index) const;  // null past the end

 private:
  struct Cache {
    unsigned long long version = 0;
    std::vector<pugi::xml_node> nodes;
  };
  const std::vector<pugi::xml_node>& nodes() const;

  pugi::xml_node parent_;
  mutable std::shared_ptr<Cache> cache_;
};

// Attributes never change in number through this layer, so their vector is filled once.
class XmlNamedNodeMap {
 public:
  XmlNamedNodeMap() = default;
  explicit XmlNamedNodeMap(pugi::xml_node owner) : owner_(owner) {}
  std::size_t length() const;
  XmlNode item(std::size_t index) const;
  XmlNode getNamedItem(const std::string& name) const;

 private:
  const std::vector<pugi::xml_attribute>& attributes() const;

  pugi::xml_node owner_;
  mutable std::shared_ptr<std::vector<pugi::xml_attribute>> cache_;
};

// Visits every node of nodes and below, in document order (pre-order), with a stack of its own:
// a deeply nested document must not exhaust the program's.
void for_each_node(const XmlNodeList& nodes, const std::function<void(const XmlNode&)>& visit);

// A text or CDATA node: what holds a value.
inline bool is_text(const XmlNode& node) {
  return node && (node.nodeType() == kTextNode || node.nodeType() == kCdataNode);
}

class XmlDocument {
 public:
  // Parses the whole file before it returns; false when missing or not well-formed.
  bool load(const std::string& path);
  bool load_string(const std::string& text);
  // The document as it is, without a declaration: what save writes.
  std::string xml() const;
  // Writes xml(); replaces the file atomically.
  bool save(const std::string& path) const;

  XmlNodeList childNodes() const { return XmlNodeList(doc_); }
  XmlNode documentElement() const { return XmlNode(doc_.document_element()); }

 private:
  pugi::xml_document doc_;
};

}  // namespace brightloom
