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

TEST(Xml, DeepNestingIsWalkedWithoutExhaustingTheStack) {
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  text += "deep<![CDATA[est]]>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string("<r>" + text + "<b>!</b></r>"));
  EXPECT_EQ(doc.documentElement().text(), "deepest!");
}

TEST(Xml, ChildListsStayLiveAcrossChanges) {
  // Wide enough that reaching each child from the first would not end in a test's time.
  const std::size_t count = 300000;
  std::string text = "<r>";
  for (std::size_t i = 0; i < count; ++i) text += "<e>" + std::to_string(i) + "</e>";
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string(text + "</r>"));
  const XmlNodeList kids = doc.documentElement().childNodes();
  ASSERT_EQ(kids.length(), count);
  std::size_t sum = 0;
  for (std::size_t i = 0; i < kids.length(); ++i) sum += std::stoul(kids.item(i).text());
  EXPECT_EQ(sum, count * (count - 1) / 2);

  // A list taken before a change sees the change.
  XmlNode e = kids.item(7);
  const XmlNodeList inside = e.childNodes();
  ASSERT_EQ(inside.length(), 1u);
  const XmlNode old_text = inside.item(0);
  e.set_text("new");
  ASSERT_EQ(inside.length(), 1u);
  EXPECT_NE(inside.item(0).raw(), old_text.raw());
  EXPECT_EQ(inside.item(0).nodeValue(), "new");
  EXPECT_EQ(kids.item(7).text(), "new");
}

TEST(Xml, ProcessingInstructionsAreNodesAndSurviveSaveAndReload) {
  TempDir tmp;
  const auto file = (tmp / "config.xml").string();
  const std::string text = "<r><main_swf>a.swf<?note keep me?>b.swf</main_swf></r>";
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string(text));
  const XmlNodeList parts = doc.documentElement().childNodes().item(0).childNodes();
  ASSERT_EQ(parts.length(), 3u);
  EXPECT_EQ(parts.item(1).nodeType(), kProcessingInstructionNode);
  EXPECT_EQ(parts.item(1).nodeName(), "note");
  EXPECT_EQ(parts.item(1).nodeValue(), "keep me");
  EXPECT_EQ(parts.item(2).nodeValue(), "b.swf");

  ASSERT_TRUE(doc.save(file));
  EXPECT_EQ(read_file(file), text);
  XmlDocument again;
  ASSERT_TRUE(again.load(file));
  EXPECT_EQ(again.documentElement().childNodes().item(0).childNodes().length(), 3u);

  // The declaration is one too, and may stand only before the document's element.
  ASSERT_TRUE(doc.load_string("<?xml version=\"1.0\"?><r/>"));
  EXPECT_EQ(doc.childNodes().item(0).nodeType(), kProcessingInstructionNode);
  EXPECT_EQ(doc.childNodes().item(0).nodeName(), "xml");
  EXPECT_EQ(doc.childNodes().item(0).nodeValue(), "version=\"1.0\"");
  EXPECT_FALSE(doc.load_string("<r><main_swf>a.swf<?xml version=\"1.0\"?>b.swf</main_swf></r>"));
}

TEST(Xml, CarriageReturnsInTextSurviveSaveAndReload) {
  TempDir tmp;
  const auto file = (tmp / "config.xml").string();
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string(
      "<r><d>a&#13;&#10;b</d><e x=\"p&#13;q\"/><!--c\r--><![CDATA[\r]]><?pi \r?></r>"));
  ASSERT_TRUE(doc.save(file));
  XmlDocument again;
  ASSERT_TRUE(again.load(file));
  const XmlNodeList kids = again.documentElement().childNodes();
  EXPECT_EQ(kids.item(0).text(), "a\r\nb");
  EXPECT_EQ(kids.item(1).attributes().getNamedItem("x").nodeValue(), "p\rq");
  // Markup holds no references: what reading made of it stays.
  EXPECT_EQ(kids.item(2).nodeValue(), "c\n");
  EXPECT_EQ(kids.item(3).nodeValue(), "\n");
}

TEST(Xml, AReferenceToCharacterZeroIsNoTextNode) {
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string("<r><main_swf>a.swf<!--c-->&#0;</main_swf></r>"));
  EXPECT_EQ(doc.documentElement().childNodes().item(0).childNodes().length(), 2u);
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
