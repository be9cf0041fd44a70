#include "platform/xml.hpp"

#include "platform/file_io.hpp"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brightloom {

namespace {

// Processing instructions and the declaration stay nodes: dropping them would join the text
// around them on the next save and change what the document says. With declarations read, one
// inside an element is an error, as XML has it.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration;

// Visits every node below top in document order. Without a loop of its own, a deeply nested
// document would exhaust the stack.
template <typename Visit>
void walk_below(pugi::xml_node top, Visit visit) {
  pugi::xml_node node = top.first_child();
  while (node) {
    visit(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != top && !node.next_sibling()) node = node.parent();
    if (node == top) break;
    node = node.next_sibling();
  }
}

void append_text(pugi::xml_node top, std::string& out) {
  walk_below(top, [&out](pugi::xml_node node) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
  });
}

// How often the layer changed the children of a node; a list compares it with the count it
// was filled at.
std::mutex versions_mutex;
std::unordered_map<const void*, unsigned long long> child_versions;

unsigned long long children_version(pugi::xml_node parent) {
  const std::lock_guard lock(versions_mutex);
  const auto it = child_versions.find(parent.internal_object());
  return it == child_versions.end() ? 0 : it->second;
}

void children_changed(pugi::xml_node parent) {
  const std::lock_guard lock(versions_mutex);
  ++child_versions[parent.internal_object()];
}

// The document as written: pugixml leaves a carriage return in text as it is, and reading
// turns it into a line feed; as a character reference it comes back as it was. Attribute values
// pugixml escapes itself; comments, CDATA sections and processing instructions hold no
// references, so markup is copied as it stands.
std::string serialised(const pugi::xml_document& doc) {
  struct ToString : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
      text.append(static_cast<const char*>(data), size);
    }
  } writer;
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
  const std::string& in = writer.text;
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    if (in[i] == '\r') {
      out += "&#13;";
      ++i;
    } else if (in[i] != '<') {
      out += in[i++];
    } else {
      std::string_view end = ">";
      std::size_t from = i + 1;
      if (in.compare(i, 9, "<![CDATA[") == 0) {
        end = "]]>";
        from = i + 9;
      } else if (in.compare(i, 4, "<!--") == 0) {
        end = "-->";
        from = i + 4;
      } else if (in.compare(i, 2, "<?") == 0) {
        end = "?>";
        from = i + 2;
      }
      const std::size_t found = in.find(end, from);
      const std::size_t stop = found == std::string::npos ? in.size() : found + end.size();
      out.append(in, i, stop - i);
      i = stop;
    }
  }
  return out;
}

// A reference to character 0 reads as a text node with nothing in it, which no file can
// hold: the next save and reload would lose it, and with it a value that it overwrote.
void drop_empty_text(pugi::xml_document& doc) {
  std::vector<pugi::xml_node> empty;
  walk_below(doc, [&empty](pugi::xml_node node) {
    if (node.type() == pugi::node_pcdata && *node.value() == '\0') empty.push_back(node);
  });
  for (auto e : empty) e.parent().remove_child(e);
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
    case pugi::node_declaration:  // a processing instruction named "xml"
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
    case pugi::node_declaration: {
      std::string value;
      for (auto a : node_.attributes()) {
        value += (value.empty() ? "" : " ") + std::string(a.name()) + "=\"" + a.value() + "\"";
      }
      return value;
    }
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

void for_each_node(const XmlNodeList& nodes, const std::function<void(const XmlNode&)>& visit) {
  std::vector<std::pair<XmlNodeList, std::size_t>> pending{{nodes, 0}};
  while (!pending.empty()) {
    auto& [list, next] = pending.back();
    if (next >= list.length()) {
      pending.pop_back();
      continue;
    }
    const XmlNode node = list.item(next++);
    visit(node);
    if (node.hasChildNodes()) pending.emplace_back(node.childNodes(), 0);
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
  children_changed(node_);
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

const std::vector<pugi::xml_node>& XmlNodeList::nodes() const {
  const unsigned long long version = children_version(parent_);
  if (!cache_ || cache_->version != version) {
    auto fresh = std::make_shared<Cache>();
    fresh->version = version;
    for (auto c = parent_.first_child(); c; c = c.next_sibling()) fresh->nodes.push_back(c);
    cache_ = std::move(fresh);
  }
  return cache_->nodes;
}

std::size_t XmlNodeList::length() const {
  return nodes().size();
}

XmlNode XmlNodeList::item(std::size_t index) const {
  const auto& all = nodes();
  return index < all.size() ? XmlNode(all[index]) : XmlNode();
}

const std::vector<pugi::xml_attribute>& XmlNamedNodeMap::attributes() const {
  if (!cache_) {
    cache_ = std::make_shared<std::vector<pugi::xml_attribute>>();
    for (auto a = owner_.first_attribute(); a; a = a.next_attribute()) cache_->push_back(a);
  }
  return *cache_;
}

std::size_t XmlNamedNodeMap::length() const {
  return attributes().size();
}

XmlNode XmlNamedNodeMap::item(std::size_t index) const {
  const auto& all = attributes();
  return index < all.size() ? XmlNode(all[index], owner_) : XmlNode();
}

XmlNode XmlNamedNodeMap::getNamedItem(const std::string& name) const {
  auto a = owner_.attribute(name.c_str());
  return a ? XmlNode(a, owner_) : XmlNode();
}

bool XmlDocument::load(const std::string& path) {
  const auto result = doc_.load_file(path.c_str(), kParseOptions);
  if (!result) doc_.reset();
  drop_empty_text(doc_);
  return static_cast<bool>(result);
}

bool XmlDocument::load_string(const std::string& text) {
  const auto result = doc_.load_string(text.c_str(), kParseOptions);
  if (!result) doc_.reset();
  drop_empty_text(doc_);
  return static_cast<bool>(result);
}

std::string XmlDocument::xml() const {
  return serialised(doc_);
}

bool XmlDocument::save(const std::string& path) const {
  return !write_all_atomically(path, xml());
}

}  // namespace brightloom
