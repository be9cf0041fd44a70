#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.hpp"
#include "panels/entry.hpp"

namespace brightloom {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(Entry, FindsEntriesAsChildrenOfTheRootElement) {
  for (const char* text : {
           "<c><main_swf>m.swf</main_swf><e type=\"image\">a.png</e></c>",
           "<?xml version=\"1.0\"?><!-- made by hand --><c><main_swf>m.swf</main_swf>"
           "<e type=\"image\">a.png</e></c>",
       }) {
    XmlDocument doc;
    ASSERT_TRUE(doc.load_string(text)) << text;
    EXPECT_EQ(first_value_node(entry_node(doc.childNodes(), 1)).nodeValue(), "a.png") << text;
    EXPECT_THROW(entry_node(doc.childNodes(), 2), PanelError) << text;
  }
}

TEST(Entry, MissingPartsAreErrorsNotEmptyValues) {
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string("<c><m/><e type=\"image\"/><f type=\"image\"><x/></f></c>"));
  EXPECT_THROW(first_value_node(entry_node(doc.childNodes(), 1)), PanelError);
  EXPECT_THROW(first_value_node(entry_node(doc.childNodes(), 2)), PanelError);
  EXPECT_THROW(entry_attribute(entry_node(doc.childNodes(), 1), "label"), PanelError);
  EXPECT_EQ(entry_attribute(entry_node(doc.childNodes(), 1), "type"), "image");
  EXPECT_THROW(set_value_text(XmlNode(), "x"), PanelError);
}

TEST(Entry, NullIsTheLastPathComponent) {
  EXPECT_TRUE(is_null_value("NULL"));
  EXPECT_TRUE(is_null_value("resource/NULL"));
  EXPECT_TRUE(is_null_value("/tmp/w\\NULL"));
  EXPECT_FALSE(is_null_value("null"));
  EXPECT_FALSE(is_null_value("NULL.mp3"));
  EXPECT_FALSE(is_null_value(""));
}

TEST(Entry, WholeNumbersAreSixteenBitWithHalvesToEven) {
  const struct {
    const char* text;
    int value;
  } good[] = {{"5", 5},           {"05", 5},          {"-5", -5},   {" 7 ", 7},
              {"2.5", 2},         {"3.5", 4},         {"-2.5", -2}, {"32767", 32767},
              {"-32768", -32768}, {"32767.4", 32767}, {"1e2", 100}};
  for (const auto& c : good) EXPECT_EQ(to_int16(c.text), c.value) << c.text;
  for (const char* bad : {"", "abc", "5x", "32768", "-32769", "32767.5", "nan", "inf"}) {
    EXPECT_THROW(to_int16(bad), PanelError) << bad;
  }
}

class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(work_ / "resource");
    write_file(work_ / "resource" / "old.png", "old");
    write_file(elsewhere_ / "new.png", "new");
    ASSERT_TRUE(doc_.load_string("<c><m/><e type=\"image\">resource/old.png</e></c>"));
  }
  std::string value() { return first_value_node(entry_node(doc_.childNodes(), 1)).nodeValue(); }

  TempDir work_;
  TempDir elsewhere_;
  XmlDocument doc_;
};

TEST_F(Import, CopiesAChosenFileAndStoresTheResourceForm) {
  const std::string chosen = (elsewhere_ / "new.png").string();
  EXPECT_EQ(import_to_resource(chosen, doc_.childNodes(), 1, work_.str()), "resource/new.png");
  EXPECT_EQ(value(), "resource/new.png");
  EXPECT_EQ(read_file(work_ / "resource" / "new.png"), "new");
  // Once stored, the same name is not copied again, even from another file.
  write_file(elsewhere_ / "new.png", "changed");
  EXPECT_EQ(import_to_resource(chosen, doc_.childNodes(), 1, work_.str()), "resource/new.png");
  EXPECT_EQ(read_file(work_ / "resource" / "new.png"), "new");
}

TEST_F(Import, AFileThatIsItsOwnDestinationIsNeverDamaged) {
  write_file(work_ / "resource" / "same.png", "same");
  const std::string chosen = work_.str() + "/resource/./same.png";
  EXPECT_EQ(import_to_resource(chosen, doc_.childNodes(), 1, work_.str()), "resource/same.png");
  EXPECT_EQ(read_file(work_ / "resource" / "same.png"), "same");
  EXPECT_EQ(value(), "resource/same.png");
}

TEST_F(Import, FailuresChangeNothing) {
  // A vanished file.
  EXPECT_THROW(
      import_to_resource((elsewhere_ / "gone.png").string(), doc_.childNodes(), 1, work_.str()),
      PanelError);
  EXPECT_EQ(value(), "resource/old.png");
  // No "resource" folder: it is never created.
  std::filesystem::remove_all(work_ / "resource");
  EXPECT_THROW(
      import_to_resource((elsewhere_ / "new.png").string(), doc_.childNodes(), 1, work_.str()),
      PanelError);
  EXPECT_FALSE(std::filesystem::exists(work_ / "resource"));
  EXPECT_EQ(value(), "resource/old.png");
  // No entry at that position.
  EXPECT_THROW(
      import_to_resource((elsewhere_ / "new.png").string(), doc_.childNodes(), 5, work_.str()),
      PanelError);
}

}  // namespace
}  // namespace brightloom
