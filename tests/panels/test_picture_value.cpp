/*
 * Tests of the picture panel's value as it moves between the editor, the panel and one image entry
 * of a loaded document. The main test runs scenarios, each a list of steps (feed, pick, default,
 * default button, remove, import, save) applied in order to one PictureValue and one fresh
 * document, checking the value node's text and the panel's current path after every step. Paths
 * are written with "W/" and "E/" prefixes that the fixture expands to two temporary folders.
 * Further tests cover failed copies and saves, the swf test, and which entry an index addresses
 * when other nodes precede the root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "panels/entry.hpp"
#include "panels/picture_value.hpp"

namespace brightloom {
namespace {

// One panel operation and what the entry and the panel hold after it. "W" stands for the work
// folder, "E" for a folder outside it.
struct Step {
  // kCurrent feeds a value as the editor does; kPick is the user's choice in the Open dialog.
  enum Op { kCurrent, kPick, kDefault, kDefaultButton, kRemove, kImport, kSave } op;
  // The operand of the step, empty for operations that take none; a leading "W/" or "E/" is
  // expanded before use, as are node and value.
  std::string arg;
  std::string node;   // the value node's text afterwards
  std::string value;  // the panel's value afterwards
};

// One run from a freshly opened package: stored becomes the text of the image entry, then the
// steps run in order, so each expectation depends on all earlier steps.
struct Scenario {
  const char* name;
  std::string stored;  // the entry's value in config.xml
  std::vector<Step> steps;
  // Files that must read so at the end, relative to the work folder.
  std::vector<std::pair<std::string, std::string>> files;
};

// The two files named b.png, in elsewhere_ and elsewhere_/other, let a second pick collide with
// the first copy and land as "b (2).png".
class PictureValueTest : public ::testing::Test {
 protected:
  // It is called again from the scenario loop after resource is removed, so it uses
  // create_directories, which does not fail when the folders already exist.
  void SetUp() override {
    std::filesystem::create_directories(work_ / "resource");
    write_file(work_ / "resource" / "a.png", "a");
    write_file(work_ / "resource" / "d.png", "d");
    write_file(elsewhere_ / "b.png", "b");
    write_file(elsewhere_ / "other" / "b.png", "other b");
  }
  // Only a leading "W/" or "E/" is replaced and substr(1) keeps the slash: "W/resource/a.png"
  // becomes the work folder plus "/resource/a.png". "NULL", "" and "W/../b.png" after its prefix
  // pass through as written.
  std::string expand(std::string text) const {
    if (text.rfind("W/", 0) == 0) return work_.str() + text.substr(1);
    if (text.rfind("E/", 0) == 0) return elsewhere_.str() + text.substr(1);
    return text;
  }

  TempDir work_;
  TempDir elsewhere_;
};

TEST_F(PictureValueTest, ValueMovesBetweenEmptyFullPathNullAndStoredForm) {
  using S = Step;
  const Scenario scenarios[] = {
      {"an entry stored as NULL is saved as NULL and imports nothing",
       "NULL",
       {{S::kImport, "", "NULL", ""}, {S::kSave, "", "NULL", ""}},
       {}},
      {"an untouched stored picture copies nothing and keeps its stored form",
       "resource/a.png",
       {{S::kCurrent, "W/resource/a.png", "resource/a.png", "W/resource/a.png"},
        {S::kImport, "", "resource/a.png", "resource/a.png"},
        {S::kSave, "", "resource/a.png", "resource/a.png"},
        {S::kImport, "", "resource/a.png", "resource/a.png"}},
       {{"resource/a.png", "a"}}},
      {"a file chosen elsewhere: preview writes its path, import stores it in resource",
       "resource/a.png",
       {{S::kPick, "E/b.png", "resource/a.png", "E/b.png"},
        {S::kSave, "", "E/b.png", "E/b.png"},
        {S::kImport, "", "resource/b.png", "resource/b.png"},
        {S::kSave, "", "resource/b.png", "resource/b.png"}},
       {{"resource/b.png", "b"}, {"resource/a.png", "a"}}},
      {"a second pick of the same name is stored beside the first, never dropped",
       "resource/a.png",
       {{S::kPick, "E/b.png", "resource/a.png", "E/b.png"},
        {S::kImport, "", "resource/b.png", "resource/b.png"},
        {S::kPick, "E/other/b.png", "resource/b.png", "E/other/b.png"},
        {S::kImport, "", "resource/b (2).png", "resource/b (2).png"}},
       {{"resource/b.png", "b"}, {"resource/b (2).png", "other b"}}},
      {"a value outside the work folder that the user did not pick is never imported",
       "resource/a.png",
       {{S::kCurrent, "E/b.png", "resource/a.png", "E/b.png"},
        {S::kImport, "", "NULL", "NULL"},
        {S::kCurrent, "W/../b.png", "NULL", "W/../b.png"},
        {S::kImport, "", "NULL", "NULL"}},
       {{"resource/a.png", "a"}}},
      {"remove, then save, writes NULL",
       "resource/a.png",
       {{S::kCurrent, "W/resource/a.png", "resource/a.png", "W/resource/a.png"},
        {S::kRemove, "", "resource/a.png", "NULL"},
        {S::kImport, "", "resource/a.png", "NULL"},
        {S::kSave, "", "NULL", "NULL"}},
       {{"resource/a.png", "a"}}},
      {"a default of NULL restores no file",
       "resource/a.png",
       {{S::kDefault, "W/NULL", "resource/a.png", ""},
        {S::kCurrent, "W/resource/a.png", "resource/a.png", "W/resource/a.png"},
        {S::kDefaultButton, "", "resource/a.png", "NULL"},
        {S::kDefault, "W/resource/NULL", "resource/a.png", "NULL"},
        {S::kCurrent, "E/b.png", "resource/a.png", "E/b.png"},
        {S::kDefaultButton, "", "resource/a.png", "NULL"}},
       {}},
      {"a default inside resource is its own destination: stored without a copy",
       "resource/a.png",
       {{S::kDefault, "W/resource/d.png", "resource/a.png", ""},
        {S::kCurrent, "W/resource/a.png", "resource/a.png", "W/resource/a.png"},
        {S::kDefaultButton, "", "resource/a.png", "W/resource/d.png"},
        {S::kImport, "", "resource/d.png", "resource/d.png"}},
       {{"resource/d.png", "d"}, {"resource/a.png", "a"}}},
      {"after a preview wrote the full path, the next save stores the resource form again",
       "resource/a.png",
       {{S::kCurrent, "W/resource/a.png", "resource/a.png", "W/resource/a.png"},
        {S::kSave, "", "W/resource/a.png", "W/resource/a.png"},
        {S::kImport, "", "resource/a.png", "resource/a.png"}},
       {{"resource/a.png", "a"}}},
      {"a chosen file already in resource, named another way, is not damaged",
       "resource/d.png",
       {{S::kCurrent, "W/resource//a.png", "resource/d.png", "W/resource//a.png"},
        {S::kImport, "", "resource/a.png", "resource/a.png"}},
       {{"resource/a.png", "a"}}},
  };
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    // Each scenario starts from the package as opened.
    std::filesystem::remove_all(work_ / "resource");
    // Rebuilding resource here keeps copies made by an earlier scenario from turning later names
    // into "(2)" forms.
    SetUp();
    XmlDocument doc;
    // main_swf is the root's first child, so the image entry is addressed as entry 1 by every
    // step.
    ASSERT_TRUE(
        doc.load_string("<c><main_swf>m.swf</main_swf><e type=\"image\">" + s.stored + "</e></c>"));
    PictureValue value;
    for (const auto& step : s.steps) {
      switch (step.op) {
        case Step::kCurrent:
          value.set_current(expand(step.arg));
          break;
        case Step::kPick:
          value.pick(expand(step.arg));
          break;
        case Step::kDefault:
          value.set_default(expand(step.arg));
          break;
        // Mimics the default button: when the default ends in NULL the choice is the bare "NULL",
        // otherwise the full default path.
        case Step::kDefaultButton:
          value.set_current(value.default_choice());
          break;
        // Only the panel changes here; the node keeps its text until a save writes "NULL".
        case Step::kRemove:
          value.set_current("NULL");
          break;
        case Step::kImport:
          value.copy_to_resource(doc.childNodes(), 1, work_.str());
          break;
        case Step::kSave:
          value.save(doc.childNodes(), 1);
          break;
      }
      // Both sides are compared after expansion, so an expected "W/..." matches the full path a
      // preview writes.
      EXPECT_EQ(first_value_node(entry_node(doc.childNodes(), 1)).nodeValue(), expand(step.node))
          << step.op << " " << step.arg;
      EXPECT_EQ(value.current_path(), expand(step.value)) << step.op << " " << step.arg;
    }
    for (const auto& [file, content] : s.files) EXPECT_EQ(read_file(work_ / file), content);
    // No leftovers of a copy.
    for (const auto& f : std::filesystem::directory_iterator(work_ / "resource")) {
      // A copy into resource must leave no dot-named temporary file behind.
      EXPECT_NE(f.path().filename().string().front(), '.') << f.path();
    }
  }
}

// A pick that cannot be copied must throw and leave both the panel's path and the entry's text as
// they were.
TEST_F(PictureValueTest, FailedWriteBacksReachTheCallerAndChangeNothing) {
  XmlDocument doc;
  ASSERT_TRUE(
      doc.load_string("<c><m/><e type=\"image\">resource/a.png</e><f type=\"image\"/></c>"));
  PictureValue value;
  value.pick(elsewhere_.str() + "/gone.png");
  EXPECT_THROW(value.copy_to_resource(doc.childNodes(), 1, work_.str()), PanelError);
  // With resource gone, a pick that exists still fails, and the check below shows the folder is
  // not recreated.
  std::filesystem::remove_all(work_ / "resource");
  value.pick(elsewhere_.str() + "/b.png");
  EXPECT_THROW(value.copy_to_resource(doc.childNodes(), 1, work_.str()), PanelError);
  EXPECT_FALSE(std::filesystem::exists(work_ / "resource"));
  EXPECT_EQ(value.current_path(), elsewhere_.str() + "/b.png");
  EXPECT_EQ(first_value_node(entry_node(doc.childNodes(), 1)).nodeValue(), "resource/a.png");
  // An entry without value node, or none at all.
  EXPECT_THROW(value.save(doc.childNodes(), 2), PanelError);
  EXPECT_THROW(value.save(doc.childNodes(), 3), PanelError);
  EXPECT_EQ(value.current_path(), elsewhere_.str() + "/b.png");
}

// The test looks for "swf" anywhere in the last four characters, case-sensitive: "a.swfx" ends in
// "swfx" and passes, while "/w/swf.png" ends in ".png" and fails.
TEST(PictureValue, SwfIsLowerCaseWithinTheLastFourCharacters) {
  for (const char* yes : {"/w/movie.swf", "swf", "a.swfx", "/w/swf"}) {
    EXPECT_TRUE(PictureValue::is_swf(yes)) << yes;
  }
  for (const char* no : {"/w/movie.SWF", "/w/swf.png", "/w/a.sw", ""}) {
    EXPECT_FALSE(PictureValue::is_swf(no)) << no;
  }
}

// The declaration and comment are not counted, so main_swf is entry 0, t is 1 and e is 2. Save
// writes the full path exactly as it was set.
TEST(PictureValue, SavesTheEntryAddressedUnderTheRootWhateverStandsBeforeIt) {
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- creative -->\n<c><main_swf>m.swf"
      "</main_swf><t type=\"title_image\">t.png</t><e type=\"image\">resource/a.png</e></c>"));
  PictureValue value;
  value.set_current("/w/b.png");
  value.save(doc.childNodes(), 2);
  EXPECT_EQ(first_value_node(entry_node(doc.childNodes(), 2)).nodeValue(), "/w/b.png");
  EXPECT_EQ(first_value_node(entry_node(doc.childNodes(), 1)).nodeValue(), "t.png");
}

}  // namespace
}  // namespace brightloom
