/*
 * Tests XmlDocument and its node handles: which parts of a text become nodes, how nodes, attribute
 * maps and child lists are reached and changed, and what save writes back. Documents are loaded
 * from strings or from files in a TempDir, walked with childNodes, item, attributes and
 * getNamedItem, changed with set_text, and written with xml or save. Some tests use very deep or
 * very wide documents, so a walk may neither recurse once per level nor step from the first child
 * to each item. Encoding tests require declared encodings to be decoded on load and UTF-8 to be
 * written on save.
 */
#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "platform/xml.hpp"

namespace brightloom {
namespace {

TEST(Xml, WhitespaceBetweenElementsIsNoNodeButCommentsAndCdataAre) {
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string(
      "<root>\n  <main_swf>m.swf</main_swf>\n  <!-- note -->\n  <e type=\"image\" label=\"L\">"
      "<![CDATA[x]]></e>\n</root>"));
  // The only child of the document is the root element.
  ASSERT_EQ(doc.childNodes().length(), 1u);
  const XmlNode root = doc.childNodes().item(0);
  EXPECT_EQ(root.nodeType(), kElementNode);
  const XmlNodeList kids = root.childNodes();
  // There are three children because the whitespace text between elements is dropped, while the
  // comment stays; the CDATA section is e's only child.
  ASSERT_EQ(kids.length(), 3u);
  EXPECT_EQ(kids.item(0).nodeName(), "main_swf");
  EXPECT_EQ(kids.item(1).nodeType(), kCommentNode);
  EXPECT_EQ(kids.item(2).childNodes().item(0).nodeType(), kCdataNode);
  // An item past the end is a null handle, and a null handle converts to false.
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
  // Both type and label are counted.
  EXPECT_EQ(kids.item(2).attributes().length(), 2u);
}

TEST(Xml, SetTextAndSaveRoundTrip) {
  TempDir tmp;
  const auto file = (tmp / "config.xml").string();
  write_file(file, "<root><main_swf>m.swf</main_swf><e type=\"slider\">5</e></root>");
  XmlDocument doc;
  ASSERT_TRUE(doc.load(file));
  XmlNode e = doc.childNodes().item(0).childNodes().item(1);
  // Only this text changes: the rest, attribute quoting included, is written back as it was read.
  e.childNodes().item(0).set_text("-12");
  const std::string expected = "<root><main_swf>m.swf</main_swf><e type=\"slider\">-12</e></root>";
  EXPECT_EQ(doc.xml(), expected);
  ASSERT_TRUE(doc.save(file));
  EXPECT_EQ(read_file(file), expected);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
  // A save into a missing folder reports failure by returning false.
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
  // text() gathers all text below the element, CDATA included, in document order: deep, est and !
  // give deepest!.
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
  // The values 0 to count-1 add up to count*(count-1)/2, which is 44999850000 for 300000, so any
  // missed or repeated child changes the sum.
  EXPECT_EQ(sum, count * (count - 1) / 2);

  // A list taken before a change sees the change.
  XmlNode e = kids.item(7);
  const XmlNodeList inside = e.childNodes();
  ASSERT_EQ(inside.length(), 1u);
  const XmlNode old_text = inside.item(0);
  // set_text replaces the element's text node with a new one, as raw() shows, yet the list taken
  // earlier still finds it.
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
  // The processing instruction splits the text, giving three siblings: a.swf, note and b.swf.
  const XmlNodeList parts = doc.documentElement().childNodes().item(0).childNodes();
  ASSERT_EQ(parts.length(), 3u);
  EXPECT_EQ(parts.item(1).nodeType(), kProcessingInstructionNode);
  EXPECT_EQ(parts.item(1).nodeName(), "note");
  EXPECT_EQ(parts.item(1).nodeValue(), "keep me");
  EXPECT_EQ(parts.item(2).nodeValue(), "b.swf");

  ASSERT_TRUE(doc.save(file));
  // Saving gives back the input byte for byte.
  EXPECT_EQ(read_file(file), text);
  XmlDocument again;
  ASSERT_TRUE(again.load(file));
  EXPECT_EQ(again.documentElement().childNodes().item(0).childNodes().length(), 3u);

  // The declaration is one too, and may stand only before the document's element.
  ASSERT_TRUE(doc.load_string("<?xml version=\"1.0\"?><r/>"));
  EXPECT_EQ(doc.childNodes().item(0).nodeType(), kProcessingInstructionNode);
  EXPECT_EQ(doc.childNodes().item(0).nodeName(), "xml");
  EXPECT_EQ(doc.childNodes().item(0).nodeValue(), "version=\"1.0\"");
  // An xml declaration inside an element makes load_string fail.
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
  // The references come back as real CRs after save and reload, so save must write them as
  // references again; a raw CR would be read back as LF.
  EXPECT_EQ(kids.item(0).text(), "a\r\nb");
  EXPECT_EQ(kids.item(1).attributes().getNamedItem("x").nodeValue(), "p\rq");
  // Markup holds no references: what reading made of it stays.
  EXPECT_EQ(kids.item(2).nodeValue(), "c\n");
  // The CR in CDATA had already become LF when the string was first read.
  EXPECT_EQ(kids.item(3).nodeValue(), "\n");
}

TEST(Xml, AReferenceToCharacterZeroIsNoTextNode) {
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string("<r><main_swf>a.swf<!--c-->&#0;</main_swf></r>"));
  // &#0; adds no text node, which leaves main_swf with the text a.swf and the comment.
  EXPECT_EQ(doc.documentElement().childNodes().item(0).childNodes().length(), 2u);
}

// A document is read in the encoding it declares and written back in UTF-8, saying so: what is
// read back is what was shown.
TEST(Xml, DeclaredEncodingIsReadAndWhatIsWrittenReadsBackTheSame) {
  struct Case {
    const char* name;
    std::string declaration;  // "" for none
    std::string label;        // as the file holds it
    std::string value;
    std::string shown_label;  // in UTF-8
    std::string shown_value;
  };
  // Each case holds the label and value as raw bytes in its encoding, together with the UTF-8 they
  // must show.
  const Case cases[] = {
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
       "Gr\xf6\xdf"
       "e",
       "resource/caf\xe9.png", "Größe", "resource/café.png"},
      {"latin1 in single quotes", "<?xml version='1.0' encoding = 'latin1'?>",
       "\xc4"
       "pfel",
       "resource/\xfc"
       "ber.png",
       "Äpfel", "resource/über.png"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x80 \x93quoted\x94",
       "resource/na\xef"
       "ve.png",
       "€ “quoted”", "resource/naïve.png"},
      {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "Größe", "resource/café.png", "Größe",
       "resource/café.png"},
      {"no declaration", "", "Größe", "resource/café.png", "Größe", "resource/café.png"},
  };
  TempDir tmp;
  const std::string path = (tmp / "config.xml").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.declaration + "<root><main_swf>m.swf</main_swf><e type=\"image\" label=\"" +
                         c.label + "\">" + c.value + "</e></root>");
    XmlDocument doc;
    ASSERT_TRUE(doc.load(path));
    auto entry = [](const XmlDocument& d) { return d.documentElement().childNodes().item(1); };
    EXPECT_EQ(entry(doc).attributes().getNamedItem("label").nodeValue(), c.shown_label);
    EXPECT_EQ(entry(doc).childNodes().item(0).nodeValue(), c.shown_value);

    ASSERT_TRUE(doc.save(path));
    const std::string saved = read_file(path);
    // With no declaration none is added, so the saved file starts with <root>; an existing
    // declaration is rewritten to say UTF-8.
    if (c.declaration.empty()) {
      EXPECT_EQ(saved.rfind("<root>", 0), 0u) << saved;
    } else {
      EXPECT_NE(saved.find("encoding=\"UTF-8\"?>"), std::string::npos) << saved;
    }
    XmlDocument again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(entry(again).attributes().getNamedItem("label").nodeValue(), c.shown_label);
    EXPECT_EQ(entry(again).childNodes().item(0).nodeValue(), c.shown_value);
    // The declaration is still the document's first node.
    EXPECT_EQ(again.childNodes().length(), c.declaration.empty() ? 1u : 2u);
  }
  // A byte that means nothing in the declared encoding: the document cannot be read as it says.
  XmlDocument doc;
  EXPECT_FALSE(doc.load_string("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x81</r>"));
}

TEST(Xml, LoadFailsOnMissingOrBrokenFile) {
  TempDir tmp;
  write_file(tmp / "bad.xml", "<root><open></root>");
  XmlDocument doc;
  EXPECT_FALSE(doc.load((tmp / "bad.xml").string()));
  EXPECT_FALSE(doc.load((tmp / "missing.xml").string()));
  // Failed loads leave the document with no children.
  EXPECT_EQ(doc.childNodes().length(), 0u);
}

}  // namespace
}  // namespace brightloom
