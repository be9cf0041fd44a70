#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <utility>

#include "common/temp_dir.hpp"
#include "panels/entry.hpp"

namespace brightloom {
namespace {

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
  } good[] = {{"5", 5},
              {"05", 5},
              {"-5", -5},
              {" 7 ", 7},
              {"2.5", 2},
              {"3.5", 4},
              {"-2.5", -2},
              {"32767", 32767},
              {"-32768", -32768},
              {"32767.4", 32767},
              {"1e2", 100},
              {"\n  7\n", 7},
              {"\r\n\t-3\t\r\n", -3}};
  for (const auto& c : good) EXPECT_EQ(to_int16(c.text), c.value) << c.text;
  for (const char* bad : {"", "abc", "5x", "32768", "-32769", "32767.5", "nan", "inf"}) {
    EXPECT_THROW(to_int16(bad), PanelError) << bad;
  }
}

// The rule by which a value of the package becomes a file, over what a hostile package may name.
TEST(PackagePath, OnlyRegularFilesInsideTheWorkFolder) {
  TempDir work;
  TempDir outside;
  write_file(outside / "secret", "secret");
  write_file(work / "resource" / "pic.png", "pic");
  std::filesystem::create_directory(work / "resource" / "folder");
  std::filesystem::create_symlink(outside / "secret", work / "resource" / "out_link");
  std::filesystem::create_symlink(work / "resource" / "pic.png", work / "resource" / "in_link");
  ASSERT_EQ(::mkfifo((work / "resource" / "fifo").c_str(), 0600), 0);
  std::string climb;
  for (int i = 0; i < 16; ++i) climb += "../";

  const struct {
    std::string value;
    PackagePath expected;
  } cases[] = {
      {"resource/pic.png", PackagePath::kFile},
      {"resource\\pic.png", PackagePath::kFile},
      {"resource/in_link", PackagePath::kFile},
      {"resource/missing.png", PackagePath::kMissing},
      // An absolute value is still below the work folder, where nothing is.
      {(outside / "secret").string(), PackagePath::kMissing},
      {"/dev/zero", PackagePath::kMissing},
      {climb + (outside / "secret").string(), PackagePath::kRefused},
      {"resource/../../x", PackagePath::kRefused},
      {"resource\\..\\..\\x", PackagePath::kRefused},
      {"resource/out_link", PackagePath::kRefused},
      {"resource/fifo", PackagePath::kRefused},
      {"resource/folder", PackagePath::kRefused},
      {"resource", PackagePath::kRefused},
      {".", PackagePath::kRefused},
  };
  for (const auto& c : cases) {
    std::string file;
    EXPECT_EQ(resolve_package_path(work.str(), full_path(work.str(), c.value), &file), c.expected)
        << c.value;
    if (c.expected == PackagePath::kFile) {
      EXPECT_EQ(file, (work / "resource" / "pic.png").string()) << c.value;
    }
  }
  // Full paths that leave the folder, and relative values, follow the same rule.
  EXPECT_EQ(resolve_package_path(work.str(), (outside / "secret").string()), PackagePath::kRefused);
  EXPECT_EQ(resolve_package_path(work.str(), "/dev/zero"), PackagePath::kRefused);
  EXPECT_EQ(resolve_package_path(work.str(), "resource/pic.png"), PackagePath::kFile);
}

class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(work_ / "resource");
    write_file(work_ / "resource" / "old.png", "old");
    write_file(work_ / "resource" / "other.png", "other entry's");
    write_file(elsewhere_ / "new.png", "new");
    write_file(elsewhere_ / "old.png", "picked, named like the entry's own");
    write_file(elsewhere_ / "other.png", "picked, named like another entry's");
    ASSERT_TRUE(doc_.load_string("<c><m/><e type=\"image\">resource/old.png</e></c>"));
  }
  std::string value() { return first_value_node(entry_node(doc_.childNodes(), 1)).nodeValue(); }
  std::string import(const std::string& path, bool picked) {
    return import_to_resource(path, picked, doc_.childNodes(), 1, work_.str());
  }
  std::string in_work(const std::string& relative) { return full_path(work_.str(), relative); }

  TempDir work_;
  TempDir elsewhere_;
  XmlDocument doc_;
};

TEST_F(Import, APickIsNeverDroppedAndNeverReplacesAnotherFile) {
  const struct {
    const char* picked;
    const char* stored;
  } cases[] = {
      {"new.png", "resource/new.png"},
      // The same names as files already in "resource": a free name, the old files stay.
      {"old.png", "resource/old (2).png"},
      {"other.png", "resource/other (2).png"},
      // Picked again after it changed: the change is kept too.
      {"new.png", "resource/new (2).png"},
  };
  for (const auto& c : cases) {
    const std::string picked = (elsewhere_ / c.picked).string();
    write_file(picked, std::string("content of ") + c.stored);
    EXPECT_EQ(import(picked, true), c.stored) << c.picked;
    EXPECT_EQ(value(), c.stored);
    EXPECT_EQ(read_file(work_ / c.stored), std::string("content of ") + c.stored);
  }
  EXPECT_EQ(read_file(work_ / "resource" / "old.png"), "old");
  EXPECT_EQ(read_file(work_ / "resource" / "other.png"), "other entry's");
  // Nothing but the copies themselves was left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work_ / "resource"), {}), 6);
}

TEST_F(Import, TheVeryFileAlreadyInResourceIsNotCopied) {
  // Unchanged after an open, after a preview wrote its full path, or picked from there.
  for (const auto& [path, picked] : {std::pair{std::string("resource/old.png"), false},
                                     std::pair{in_work("resource/old.png"), false},
                                     std::pair{in_work("resource/./old.png"), true}}) {
    EXPECT_EQ(import(path, picked), "resource/old.png") << path;
    EXPECT_EQ(value(), "resource/old.png");
  }
  EXPECT_EQ(read_file(work_ / "resource" / "old.png"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work_ / "resource"), {}), 2);
}

TEST_F(Import, APackageValueThatNamesNoFileCopiesNothing) {
  // A stale entry, after a preview wrote its full path: it stays as the package had it.
  EXPECT_EQ(import(in_work("resource/missing.png"), false), "resource/missing.png");
  EXPECT_EQ(value(), "resource/missing.png");
  // Elsewhere in the package, it is copied into "resource".
  write_file(work_ / "sub" / "deep.png", "deep");
  EXPECT_EQ(import(in_work("sub/deep.png"), false), "resource/deep.png");
  EXPECT_EQ(read_file(work_ / "resource" / "deep.png"), "deep");
  // A file outside that was never picked is never read.
  EXPECT_EQ(import((elsewhere_ / "new.png").string(), false), "NULL");
  EXPECT_EQ(import(in_work("../" + elsewhere_.path().filename().string() + "/new.png"), false),
            "NULL");
  EXPECT_EQ(value(), "NULL");
  EXPECT_FALSE(std::filesystem::exists(work_ / "resource" / "new.png"));
}

TEST_F(Import, FailuresChangeNothing) {
  // A vanished pick, and a pick that is no plain file (a FIFO is never opened).
  ASSERT_EQ(::mkfifo((elsewhere_ / "fifo.png").c_str(), 0600), 0);
  for (const char* name : {"gone.png", "fifo.png"}) {
    EXPECT_THROW(import((elsewhere_ / name).string(), true), PanelError) << name;
    EXPECT_EQ(value(), "resource/old.png");
  }
  // No "resource" folder: it is never created.
  std::filesystem::remove_all(work_ / "resource");
  EXPECT_THROW(import((elsewhere_ / "new.png").string(), true), PanelError);
  EXPECT_FALSE(std::filesystem::exists(work_ / "resource"));
  EXPECT_EQ(value(), "resource/old.png");
  // No entry at that position.
  EXPECT_THROW(import_to_resource((elsewhere_ / "new.png").string(), true, doc_.childNodes(), 5,
                                  work_.str()),
               PanelError);
}

}  // namespace
}  // namespace brightloom
