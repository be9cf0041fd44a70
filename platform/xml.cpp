#include "platform/xml.hpp"

#include "platform/file_io.hpp"

#include <iconv.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <mutex>
#include <optional>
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

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The encoding named by the declaration that text starts with, in ASCII; "" when there is none.
std::string declared_encoding(std::string_view text) {
  if (!text.starts_with("<?xml") || text.size() < 6 ||
      !std::isspace(static_cast<unsigned char>(text[5]))) {
    return {};
  }
  const std::string_view declaration = text.substr(0, text.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at = declaration.find_first_not_of(" \t\r\n", at + 8);
  if (at == std::string_view::npos || declaration[at] != '=') return {};
  at = declaration.find_first_not_of(" \t\r\n", at + 1);
  if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\''))
    return {};
  const std::size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return {};
  return std::string(declaration.substr(at + 1, end - at - 1));
}

// Unicode forms pugixml tells apart itself, from a byte order mark or the first bytes.
bool is_unicode(const std::string& encoding) {
  const std::string name = lower(encoding);
  return name == "utf8" || name.starts_with("utf-") || name.starts_with("ucs-") ||
         name.starts_with("iso-10646-");
}

// text in encoding turned into UTF-8; nothing when a byte has no meaning in it. An encoding
// iconv does not know leaves text as it is.
std::optional<std::string> to_utf8(const std::string& text, const std::string& encoding) {
  const iconv_t cd = ::iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* to = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = ::iconv(cd, &in, &in_left, &to, &out_left);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

// The document is always written in UTF-8: a declaration that says otherwise would make the
// next reader take its text for something else.
void declare_utf8(pugi::xml_document& doc) {
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_declaration) continue;
    pugi::xml_attribute encoding = node.attribute("encoding");
    if (encoding && lower(encoding.value()) != "utf-8") encoding.set_value("UTF-8");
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
  std::string text;
  if (read_all(path, text)) {
    doc_.reset();
    return false;
  }
  return load_string(text);
}

bool XmlDocument::load_string(const std::string& text) {
  // A declared single-byte encoding (ISO-8859-1, windows-1252, ...) is read as declared.
  const std::string encoding = declared_encoding(text);
  std::optional<std::string> utf8 = text;
  if (!encoding.empty() && !is_unicode(encoding)) utf8 = to_utf8(text, encoding);
  const auto result =
      utf8 ? doc_.load_buffer(utf8->data(), utf8->size(), kParseOptions,
                              encoding.empty() || is_unicode(encoding) ? pugi::encoding_auto
                                                                       : pugi::encoding_utf8)
           : pugi::xml_parse_result();
  if (!utf8 || !result) {
    doc_.reset();
    return false;
  }
  drop_empty_text(doc_);
  declare_utf8(doc_);
  return true;
}

std::string XmlDocument::xml() const {
  return serialised(doc_);
}

bool XmlDocument::save(const std::string& path) const {
  return !write_all_atomically(path, xml());
}

}  // namespace brightloom
