#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "platform/xml.hpp"

using brightloom::testing::read_file;
using brightloom::testing::TempDir;
using brightloom::testing::write_file;

namespace brightloom {
namespace {

TEST(Xml, WhitespaceBetweenElementsIsNoNodeButCommentsAndCdataAre) {
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string(
      "<root>\n  <main_swf>m.swf</main_swf>\n  <!-- note -->\n  <e type=\"image\" label=\"L\">"
      "<![CDATA[x]]></e>\n</root>"));
  ASSERT_EQ(doc.childNodes().length(), 1u);
  const XmlNode root = doc.childNodes().item(0);
  EXPECT_EQ(root.nodeType(), kElementNode);
  const XmlNodeList kids = root.childNodes();
  ASSERT_EQ(kids.length(), 3u);
  EXPECT_EQ(kids.item(0).nodeName(), "main_swf");
  EXPECT_EQ(kids.item(1).nodeType(), kCommentNode);
  EXPECT_EQ(kids.item(2).childNodes().item(0).nodeType(), kCdataNode);
  EXPECT_FALSE(kids.item(3));
  EXPECT_EQ(kids.item(3).nodeName(), "");  // null handles are safe

  const XmlNode text = kids.item(0).childNodes().item(0);
  EXPECT_EQ(text.nodeType(), kTextNode);
  EXPECT_EQ(text.nodeName(), "#text");
  EXPECT_EQ(text.nodeValue(), "m.swf");
  EXPECT_EQ(text.parentNode().nodeName(), "main_swf");

  const XmlNode label = kids.item(2).attributes().getNamedItem("label");
  EXPECT_EQ(label.nodeType(), kAttributeNode);
  EXPECT_EQ(label.nodeValue(), "L");
  EXPECT_FALSE(kids.item(2).attributes().getNamedItem("missing"));
  EXPECT_EQ(kids.item(2).attributes().length(), 2u);
}

TEST(Xml, SetTextAndSaveRoundTrip) {
  TempDir tmp;
  const auto file = (tmp / "config.xml").string();
  write_file(file, "<root><main_swf>m.swf</main_swf><e type=\"slider\">5</e></root>");
  XmlDocument doc;
  ASSERT_TRUE(doc.load(file));
  XmlNode e = doc.childNodes().item(0).childNodes().item(1);
  e.childNodes().item(0).set_text("-12");
  const std::string expected = "<root><main_swf>m.swf</main_swf><e type=\"slider\">-12</e></root>";
  EXPECT_EQ(doc.xml(), expected);
  ASSERT_TRUE(doc.save(file));
  EXPECT_EQ(read_file(file), expected);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
  EXPECT_FALSE(doc.save((tmp / "missing" / "config.xml").string()));
}

TEST(Xml, LoadFailsOnMissingOrBrokenFile) {
  TempDir tmp;
  write_file(tmp / "bad.xml", "<root><open></root>");
  XmlDocument doc;
  EXPECT_FALSE(doc.load((tmp / "bad.xml").string()));
  EXPECT_FALSE(doc.load((tmp / "missing.xml").string()));
  EXPECT_EQ(doc.childNodes().length(), 0u);
}

}  // namespace
}  // namespace brightloom
