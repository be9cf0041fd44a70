/*
 * Tests find_main_swf, which reads config.xml in a package folder, looks for a main_swf element
 * and returns a MainSwf whose status says what it found. On kFound, movie holds the folder path, a
 * slash and the element's text as written. The cases cover which elements count, names that would
 * leave the folder, very deep and wide files and a missing config; find_node_value is checked for
 * leaving its output alone when nothing matches.
 */
#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "player/main_swf.hpp"

namespace brightloom {
namespace {

TEST(MainSwf, Lookup) {
  struct Case {
    const char* xml;
    MainSwf::Status status;
    const char* movie;
  };
  // Any depth counts. Of several elements the last one with text wins, and within one element the
  // last text node wins. CDATA, attributes and other letter case do not count, and an unclosed
  // document gives kNoConfig.
  const Case cases[] = {
      {"<r><main_swf>a.swf</main_swf><e type=\"image\">x</e></r>", MainSwf::kFound, "a.swf"},
      {"<r><x><y><main_swf>deep.swf</main_swf></y></x></r>", MainSwf::kFound, "deep.swf"},
      {"<r><main_swf>a.swf</main_swf><main_swf>b.swf</main_swf></r>", MainSwf::kFound, "b.swf"},
      {"<r><main_swf>a.swf<!--c-->b.swf</main_swf></r>", MainSwf::kFound, "b.swf"},
      {"<r><main_swf>a.swf</main_swf><main_swf/></r>", MainSwf::kFound, "a.swf"},
      {"<r><main_swf><![CDATA[a.swf]]></main_swf></r>", MainSwf::kNoMainSwf, ""},
      {"<r><main_swf/></r>", MainSwf::kNoMainSwf, ""},
      {"<r main_swf=\"a.swf\"><e main_swf=\"b\"/></r>", MainSwf::kNoMainSwf, ""},
      {"<r><Main_Swf>a.swf</Main_Swf></r>", MainSwf::kNoMainSwf, ""},
      {"<r><main_swf>a.swf</main_swf>", MainSwf::kNoConfig, ""},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    write_file(tmp / "config.xml", c.xml);
    const MainSwf found = find_main_swf(tmp.str());
    EXPECT_EQ(found.status, c.status) << c.xml;
    if (c.status == MainSwf::kFound) {
      EXPECT_EQ(found.movie, tmp.str() + "/" + c.movie) << c.xml;
    }
  }
}

TEST(MainSwf, NeverLeavesThePackageFolder) {
  TempDir tmp;
  const auto pkg = tmp / "pkg";
  write_file(tmp / "x.swf", "outside");
  write_file(pkg / "inside.swf", "inside");
  std::filesystem::create_directory_symlink(tmp.path(), pkg / "up");
  struct Case {
    const char* main_swf;
    MainSwf::Status status;
  };
  // Both .. and the up link leave the folder. "." names the folder itself and is refused too,
  // while ../pkg/inside.swf comes back into it and is accepted.
  const Case cases[] = {
      {"../x.swf", MainSwf::kOutsidePackage},
      {"a/../../x.swf", MainSwf::kOutsidePackage},
      {"../pkg/inside.swf", MainSwf::kFound},
      {"up/x.swf", MainSwf::kOutsidePackage},
      {"..", MainSwf::kOutsidePackage},
      {".", MainSwf::kOutsidePackage},
      // Joined to the folder, an absolute name stays below it.
      {"/x.swf", MainSwf::kFound},
      {"./inside.swf", MainSwf::kFound},
  };
  for (const auto& c : cases) {
    write_file(pkg / "config.xml", std::string("<r><main_swf>") + c.main_swf + "</main_swf></r>");
    const MainSwf found = find_main_swf(pkg.string());
    EXPECT_EQ(found.status, c.status) << c.main_swf;
    if (c.status == MainSwf::kFound) {
      // movie is not resolved: for ../pkg/inside.swf it keeps the .. part.
      EXPECT_EQ(found.movie, pkg.string() + "/" + c.main_swf);
    }
  }
}

TEST(MainSwf, DeepAndWideDocumentsAreWalked) {
  TempDir tmp;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  deep += "<main_swf>deep.swf</main_swf>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  std::string wide;
  for (int i = 0; i < 300000; ++i) wide += "<e/>";
  write_file(tmp / "config.xml", "<r>" + deep + wide + "</r>");
  const MainSwf found = find_main_swf(tmp.str());
  EXPECT_EQ(found.status, MainSwf::kFound);
  EXPECT_EQ(found.movie, tmp.str() + "/deep.swf");
}

TEST(MainSwf, MissingConfigIsNoConfig) {
  TempDir tmp;
  EXPECT_EQ(find_main_swf(tmp.str()).status, MainSwf::kNoConfig);
}

TEST(FindNodeValue, KeepsPreviousValueWhenNothingMatches) {
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string("<r><other>x</other></r>"));
  std::string value = "before";
  // value is written only on a match.
  find_node_value(doc.childNodes(), "main_swf", value);
  EXPECT_EQ(value, "before");
}

}  // namespace
}  // namespace brightloom
