/*
 * Drives ConfigWalk over small XML documents and checks which panels it loads for typed elements,
 * where it places them, what it feeds each one and which positions it records as used.
 * RecordingHost creates one RecordingPanel per load. Every call on a panel, and every height the
 * host is given, is appended to the host's single log, with panel lines prefixed by the position,
 * so one vector shows the full order of calls. walk_document builds the walk on a host, sets the
 * temp folder "W" that paths are expected under, resets and walks. The tests then compare the log,
 * item_count, the used tables and last_top with expected values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panels/combo_value.hpp"
#include "panels/picture_value.hpp"
#include "panels/slider_value.hpp"
#include "panels/sound_value.hpp"
#include "panels/title_value.hpp"
#include "studio/config_walk.hpp"

namespace brightloom {
namespace {

using Log = std::vector<std::string>;

// A stand-in for every kind of panel: writes what it receives into the host's log. It stands
// at the nearest whole pixel, as the panel widgets do, unless the host reports Tops its own
// way. A title picture whose path contains "missing" cannot be loaded.
class RecordingPanel : public Panel,
                       public TitlePanel,
                       public PicturePanel,
                       public SliderPanel,
                       public SoundPanel,
                       public ComboPanel {
 public:
  // prefix_ is the position and a space, so each logged line names its panel; report_ decides what
  // Top() gives back for the top that was set.
  RecordingPanel(Log& log, std::int16_t n, std::function<double(double)> report)
      : log_(log), prefix_(std::to_string(n) + " "), report_(std::move(report)) {}

  // The raw top is kept for Top(), but the log shows it cut to a whole number, so the logs record
  // what the walk set, not what the panel reports.
  void set_Top(double top) override {
    top_ = top;
    put("Top " + std::to_string(static_cast<long>(top)));
  }
  // The walk reads the host's view of the position through report_, not the value it set.
  double Top() const override { return report_(top_); }
  // Fixed height: each expected host height is this 2535 plus the reported top plus 100; a panel
  // set at 100 reports 105, giving 2740.
  double Height() const override { return 2535; }
  void set_Visible(bool visible) override { put(visible ? "shown" : "hidden"); }
  void image(const std::string& img_path) override {
    // Throws before logging, so a title whose picture fails leaves no image line, and the expected
    // logs show no shown line after it either.
    if (img_path.find("missing") != std::string::npos) throw PanelError("no picture");
    put("image " + img_path);
  }
  void label(const std::string& s) override { put("label " + s); }
  void description(const std::string& s) override { put("description " + s); }
  void default_(const std::string& path) override { put("default " + path); }
  void current_pic(const std::string& path) override { put("current_pic " + path); }
  void mp3(const std::string& path) override { put("mp3 " + path); }
  void min_val(std::int16_t v) override { put("min_val " + std::to_string(v)); }
  void max_val(std::int16_t v) override { put("max_val " + std::to_string(v)); }
  void default_(std::int16_t v) override { put("default " + std::to_string(v)); }
  void current_val(std::int16_t v) override { put("current_val " + std::to_string(v)); }
  void add_item(const std::string& item, const std::string& value) override {
    put("add_item " + item + "=" + value);
  }
  void selected_item(const std::string& item) override { put("selected_item " + item); }

 private:
  void put(const std::string& what) { log_.push_back(prefix_ + what); }

  Log& log_;
  std::string prefix_;
  std::function<double(double)> report_;
  double top_ = 0;
};

// Rounds to the nearest multiple of 15 twips; std::nearbyint follows the current rounding mode,
// half to even by default. 100/15 ≈ 6.67 rounds to 7, giving 105; 2635/15 ≈ 175.67 rounds to 176,
// giving 2640.
double nearest_pixel(double twips) {
  return 15 * std::nearbyint(twips / 15);
}

class RecordingHost : public PanelHost {
 public:
  Log log;
  std::vector<double> heights;
  // Copied into each panel at load, so it must be set before load_controls runs.
  std::function<double(double)> report = nearest_pixel;
  // Positions whose load fails.
  std::vector<int> failing_loads;

  // The panel itself takes the members, so that the log shows each of them.
  LoadedPanel load(const PanelKind& kind, std::int16_t n, PanelValue&) override {
    // Fails before anything is logged or created, so a skipped position leaves no line and no
    // panel.
    for (int f : failing_loads) {
      if (f == n) throw PanelError("cannot load");
    }
    // Logged before the panel exists, so this line precedes every line of that panel.
    log.push_back("load " + control_array(kind.type) + "(" + std::to_string(n) + ")");
    panels_.push_back(std::make_unique<RecordingPanel>(log, n, report));
    // Both parts of the LoadedPanel are the same recording panel, so whichever interface the walk
    // calls through, the call lands in the one log.
    return {*panels_.back(), *panels_.back()};
  }
  void set_Height(double height) override {
    heights.push_back(height);
    log.push_back("height " + std::to_string(static_cast<long>(height)));
  }

 private:
  static std::string control_array(const std::string& type) {
    const std::map<std::string, std::string> arrays = {{"title_image", "banner_ctrl1"},
                                                       {"image", "file_browser1"},
                                                       {"slider", "slider_ctrl1"},
                                                       {"sound", "sound_ctrl1"},
                                                       {"combo", "combo_ctrl1"}};
    // at() throws std::out_of_range for any type outside these five, so a load for another kind
    // fails the test instead of logging an invented name.
    return arrays.at(type);
  }
  // The panels write into log by reference, so a host must not be moved once it has loaded
  // anything.
  std::vector<std::unique_ptr<RecordingPanel>> panels_;
};

// The positions recorded for entries of type: the "used" table of that kind.
std::vector<int> used(const ConfigWalk& walk, const char* type) {
  std::vector<int> out;
  // Runs from 0 through item_count inclusive, so a record at position 0 or at the last position
  // would also show up.
  for (std::int16_t i = 0; i <= walk.item_count; ++i) {
    if (walk.used(type, i)) out.push_back(i);
  }
  return out;
}

// Returned on the heap so that host keeps its address: its panels hold references to host.log, and
// the walk was built on it.
struct Walked {
  RecordingHost host;
  std::unique_ptr<ConfigWalk> walk;
};

std::unique_ptr<Walked> walk_document(const std::string& xml) {
  auto w = std::make_unique<Walked>();
  w->walk = std::make_unique<ConfigWalk>(w->host);
  // Every path fed to a panel is expected as "W/" followed by the value or default.
  w->walk->temp_folder = "W";
  XmlDocument doc;
  EXPECT_TRUE(doc.load_string(xml)) << xml;
  // Called first so the count, the cursor and the used tables start from zero.
  w->walk->reset();
  w->walk->load_controls(doc.childNodes());
  return w;
}

// One document and all that walking it should produce: the log in order, the final item count and,
// for each kind, the positions recorded as used.
struct Case {
  const char* name;
  std::string xml;
  Log log;
  int item_count;
  std::vector<int> image_used, slider_used, sound_used, combo_used;
};

// A complete set of attributes for each kind; the defaults appear under W/ in the logs, including
// the sound's NULL.
const char* kPicture = R"(type="image" label="P" desc="D" default_value="resource/d.png")";
const char* kSlider = R"(type="slider" label="S" desc="D" min="1" max="10" default_value="5")";
const char* kSound = R"(type="sound" label="M" desc="D" default_value="NULL")";

// The element name plays no part in the walk, only type and the other attributes, which is why the
// cases mix names freely.
std::string entry(const std::string& attrs, const std::string& value) {
  return "<e " + attrs + ">" + value + "</e>";
}

TEST(ConfigWalk, NumbersPlacesAndFeedsEntriesAsTheTableSays) {
  const std::string P = kPicture, S = kSlider, M = kSound;
  // Placement in these cases: a title or picture at position 1 is set at 100, and any other first
  // panel at 0 + 2635. Each later panel goes 2635 below the previous reported top. Unknown kinds,
  // including a differently cased or padded type, take a position but no panel, and do not move
  // the cursor.
  const Case cases[] = {
      {"title, picture and slider stacked from the top",
       "<c><main_swf>m.swf</main_swf><t type=\"title_image\">resource/t.png</t>" +
           entry(P, "resource/p.png") + entry(S, "7") + "</c>",
       {"load banner_ctrl1(1)", "1 Top 100", "height 2740", "1 image W/resource/t.png", "1 shown",
        // 105 + 2635: each panel below the Top the one before reports.
        "load file_browser1(2)", "2 Top 2740", "height 5380", "2 label P", "2 description D",
        "2 default W/resource/d.png", "2 shown", "2 current_pic W/resource/p.png",
        "load slider_ctrl1(3)", "3 Top 5380", "height 8020", "3 label S", "3 description D",
        "3 min_val 1", "3 max_val 10", "3 default 5", "3 shown", "3 current_val 7"},
       3,
       {2},
       {3},
       {},
       {}},
      {"a slider first stands below an empty band",
       "<c><m/>" + entry(S, "2.5") + "</c>",
       {"load slider_ctrl1(1)", "1 Top 2635", "height 5275", "1 label S", "1 description D",
        "1 min_val 1", "1 max_val 10", "1 default 5", "1 shown", "1 current_val 2"},
       1,
       {},
       {1},
       {},
       {}},
      {"sound and combo at position 1 count as later panels",
       "<c><m/>" + entry(M, "NULL") + "</c>",
       {"load sound_ctrl1(1)", "1 Top 2635", "height 5275", "1 label M", "1 description D",
        "1 shown", "1 default W/NULL"},
       1,
       {},
       {},
       {1},
       {}},
      {"unknown kinds use up their position; the case and blanks matter",
       "<c><m/>" + entry(P, "a.png") + R"(<e type="Image">x</e><e type="image ">x</e>)" +
           entry(P, "b.png") + "</c>",
       {"load file_browser1(1)", "1 Top 100", "height 2740", "1 label P", "1 description D",
        "1 default W/resource/d.png", "1 shown", "1 current_pic W/a.png",
        // Directly below position 1, although it is position 4.
        "load file_browser1(4)", "4 Top 2740", "height 5380", "4 label P", "4 description D",
        "4 default W/resource/d.png", "4 shown", "4 current_pic W/b.png"},
       4,
       {1, 4},
       {},
       {},
       {}},
      {"the first-panel case looks at the position",
       R"(<c><m/><e type="note">x</e>)" + entry(P, "a.png") + "</c>",
       {"load file_browser1(2)", "2 Top 2635", "height 5275", "2 label P", "2 description D",
        "2 default W/resource/d.png", "2 shown", "2 current_pic W/a.png"},
       2,
       {2},
       {},
       {},
       {}},
      {"an empty type is not counted",
       R"(<c><m/><e type="">x</e>)" + entry(P, "a.png") + "</c>",
       {"load file_browser1(1)", "1 Top 100", "height 2740", "1 label P", "1 description D",
        "1 default W/resource/d.png", "1 shown", "1 current_pic W/a.png"},
       1,
       {1},
       {},
       {},
       {}},
      {"a typed root comes first and nested entries right after their parent",
       R"(<?xml version="1.0"?><!-- hand made --><c type="other"><m/>)"
       R"(<e type="other">v<f type="title_image">t.png</f></e>)" +
           entry(P, "NULL") + "</c>",
       {"load banner_ctrl1(3)", "3 Top 2635", "height 5275", "3 image W/t.png", "3 shown",
        "load file_browser1(4)", "4 Top 5275", "height 7915", "4 label P", "4 description D",
        "4 default W/resource/d.png", "4 shown"},
       4,
       {4},
       {},
       {},
       {}},
      {"NULL as last path component gives no value but is recorded",
       "<c><m/>" + entry(P, "resource/NULL") + entry(M, "x/NULL") + "</c>",
       {"load file_browser1(1)", "1 Top 100", "height 2740", "1 label P", "1 description D",
        "1 default W/resource/d.png", "1 shown", "load sound_ctrl1(2)", "2 Top 2740", "height 5380",
        "2 label M", "2 description D", "2 shown", "2 default W/NULL"},
       2,
       {1},
       {},
       {2},
       {}},
      {"combo options in order, the matching one selected",
       R"(<c><m/><e type="combo" label="C" desc="D"><o label="A">a</o><o label="B">b</o>)"
       R"(<o label="Z">z</o>b</e></c>)",
       {"load combo_ctrl1(1)", "1 Top 2635", "height 5275", "1 label C", "1 description D",
        "1 shown", "1 add_item A=a", "1 add_item B=b", "1 selected_item B", "1 add_item Z=z"},
       1,
       {},
       {},
       {},
       {1}},
      {"combo without a match, and one with no trailing value, are never recorded",
       R"(<c><m/><e type="combo" label="C" desc="D"><o label="A">a</o>q</e>)"
       R"(<e type="combo" label="K" desc="D"><o label="A">a</o><o label="B">a</o></e></c>)",
       {"load combo_ctrl1(1)", "1 Top 2635", "height 5275", "1 label C", "1 description D",
        "1 shown", "1 add_item A=a", "load combo_ctrl1(2)", "2 Top 5275", "height 7915",
        "2 label K", "2 description D", "2 shown", "2 add_item A=a", "2 add_item B=a"},
       2,
       {},
       {},
       {},
       {}},
      {"the last of several matching options ends selected; a non-option ends the loop",
       R"(<c><m/><e type="combo" label="C" desc="D"><o label="A">a</o><o label="B">a</o>)"
       R"(<o>x</o><o label="Z">a</o>a</e></c>)",
       {"load combo_ctrl1(1)", "1 Top 2635", "height 5275", "1 label C", "1 description D",
        "1 shown", "1 add_item A=a", "1 selected_item A", "1 add_item B=a", "1 selected_item B"},
       1,
       {},
       {},
       {},
       {1}},
      {"a missing title picture keeps its place, hidden",
       R"(<c><m/><t type="title_image">missing.png</t>)" + entry(P, "a.png") + "</c>",
       {"load banner_ctrl1(1)", "1 Top 100", "height 2740", "load file_browser1(2)", "2 Top 2740",
        "height 5380", "2 label P", "2 description D", "2 default W/resource/d.png", "2 shown",
        "2 current_pic W/a.png"},
       2,
       {2},
       {},
       {},
       {}},
      {"missing attributes and values end the feeding where they are needed",
       R"(<c><m/><e type="image" label="P" default_value="d">a</e>)"
       R"(<e type="image" label="P" desc="D" default_value="d"><x/></e>)"
       R"(<e type="title_image"/>)"
       R"(<e type="slider" label="S" desc="D" min="1" max="ten" default_value="5">5</e>)"
       R"(<e type="sound" label="M" desc="D" default_value="d"/>)"
       R"(<e type="slider" label="S" desc="D" min="1" max="9" default_value="5">40000</e>)"
       "</c>",
       {"load file_browser1(1)", "1 Top 100", "height 2740", "1 label P",
        // A value that is an element: shown, but no value and not recorded.
        "load file_browser1(2)", "2 Top 2740", "height 5380", "2 label P", "2 description D",
        "2 default W/d", "2 shown",
        // <x/> is no entry; its position is taken by nothing.
        "load banner_ctrl1(3)", "3 Top 5380", "height 8020", "load slider_ctrl1(4)", "4 Top 8020",
        "height 10660", "4 label S", "4 description D", "4 min_val 1",
        // A sound without value: recorded before the value is read.
        "load sound_ctrl1(5)", "5 Top 10660", "height 13300", "5 label M", "5 description D",
        "5 shown", "5 default W/d", "load slider_ctrl1(6)", "6 Top 13300", "height 15940",
        "6 label S", "6 description D", "6 min_val 1", "6 max_val 9", "6 default 5", "6 shown"},
       6,
       {},
       {},
       {5},
       {}},
      {"attributes without type: numbered after a typed sibling, never given a panel",
       R"(<c><m a="1"/><e type="note">x</e><e label="L">y</e>)" + entry(P, "a.png") +
           R"(<e type="">z</e><e label="L">y</e></c>)",
       {"load file_browser1(3)", "3 Top 2635", "height 5275", "3 label P", "3 description D",
        "3 default W/resource/d.png", "3 shown", "3 current_pic W/a.png"},
       3,
       {3},
       {},
       {},
       {}},
      {"a document without entries leaves the height alone",
       R"(<c><main_swf>m.swf</main_swf><o label="x">y</o></c>)",
       {},
       0,
       {},
       {},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto w = walk_document(c.xml);
    EXPECT_EQ(w->host.log, c.log);
    EXPECT_EQ(w->walk->item_count, c.item_count);
    EXPECT_EQ(used(*w->walk, "image"), c.image_used);
    EXPECT_EQ(used(*w->walk, "slider"), c.slider_used);
    EXPECT_EQ(used(*w->walk, "sound"), c.sound_used);
    EXPECT_EQ(used(*w->walk, "combo"), c.combo_used);
    // Each height is the reported top plus 2535 + 100, the same 2635 the next panel is placed
    // below, so subtracting it gives last_top; with no heights it must stay 0.
    const int last_top =
        w->host.heights.empty() ? 0 : static_cast<int>(w->host.heights.back()) - 2635;
    EXPECT_EQ(w->walk->last_top, last_top);
  }
}

TEST(ConfigWalk, PositionsAbove100AreFedUpToTheirFlagAndNeverRecorded) {
  // 99 pictures fill positions 1 to 99 and a title takes 100, so the picture, slider, sound, combo
  // and title after them land at 101 to 105.
  std::string xml = "<c><m/>";
  for (int i = 1; i <= 99; ++i) xml += entry(kPicture, "p" + std::to_string(i) + ".png");
  xml += R"(<e type="title_image">t.png</e>)";                                     // 100
  xml += entry(kPicture, "a.png");                                                 // 101
  xml += entry(kSlider, "3");                                                      // 102
  xml += R"(<e type="sound" label="M" desc="D" default_value="d.mp3">s.mp3</e>)";  // 103
  xml += R"(<e type="combo" label="C" desc="D"><o label="A">a</o><o label="B">b</o>a</e>)";
  xml += R"(<e type="title_image">u.png</e>)";  // 105
  xml += "</c>";
  const auto w = walk_document(xml);
  EXPECT_EQ(w->walk->item_count, 105);

  std::vector<int> pictures;
  for (int i = 1; i <= 99; ++i) pictures.push_back(i);
  // Only positions up to 99 are in the image table; nothing past 100 is recorded for any kind,
  // even with a valid value.
  EXPECT_EQ(used(*w->walk, "image"), pictures);
  EXPECT_TRUE(used(*w->walk, "slider").empty());
  EXPECT_TRUE(used(*w->walk, "sound").empty());
  EXPECT_TRUE(used(*w->walk, "combo").empty());

  const Log& log = w->host.log;
  // rfind with position 0 is a starts-with test; the trailing space in each prefix keeps "10 "
  // from matching lines of 101.
  const auto tail_of = [&](const std::string& prefix) {
    Log out;
    for (const auto& line : log) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    }
    return out;
  };
  EXPECT_EQ(tail_of("101 "), (Log{"Top 264100", "label P", "description D",
                                  "default W/resource/d.png", "shown", "current_pic W/a.png"}));
  EXPECT_EQ(tail_of("102 "), (Log{"Top 266740", "label S", "description D", "min_val 1",
                                  "max_val 10", "default 5", "shown", "current_val 3"}));
  // Shown with its default, but without its sound.
  EXPECT_EQ(tail_of("103 "),
            (Log{"Top 269380", "label M", "description D", "shown", "default W/d.mp3"}));
  // The options up to the first that carries the value.
  EXPECT_EQ(tail_of("104 "), (Log{"Top 272020", "label C", "description D", "shown", "add_item A=a",
                                  "selected_item A"}));
  // A title past 100 is still given its picture and shown.
  EXPECT_EQ(tail_of("105 "), (Log{"Top 274660", "image W/u.png", "shown"}));
}

TEST(ConfigWalk, CursorTakesTheReportedTopRoundedHalvesToEven) {
  const std::string xml = "<c><m/>" + entry(kPicture, "a.png") + entry(kPicture, "b.png") +
                          entry(kPicture, "c.png") + "</c>";
  RecordingHost host;
  // A platform that keeps half twips.
  host.report = [](double top) { return top + 12.5; };
  ConfigWalk walk(host);
  walk.temp_folder = "W";
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string(xml));
  walk.reset();
  walk.load_controls(doc.childNodes());
  // 112.5 -> 112; 112 + 2635 + 12.5 = 2759.5 -> 2760; 2760 + 2635 + 12.5 = 5407.5 -> 5408.
  EXPECT_EQ(host.heights,
            (std::vector<double>{2535 + 112 + 100, 2535 + 2760 + 100, 2535 + 5408 + 100}));
  // last_top keeps the rounded top of the last panel, 5408, not the 5407.5 it reported.
  EXPECT_EQ(walk.last_top, 5408);
}

TEST(ConfigWalk, FailedLoadSkipsTheEntryAndResetStartsOver) {
  const std::string xml = "<c><m/>" + entry(kPicture, "a.png") + entry(kSlider, "4") + "</c>";
  RecordingHost host;
  // Position 1 throws in load, so the picture is skipped but still counted. The slider keeps
  // position 2 and, with no panel before it, is set at 0 + 2635, which is reported as 2640.
  host.failing_loads = {1};
  ConfigWalk walk(host);
  walk.temp_folder = "W";
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string(xml));
  walk.reset();
  walk.load_controls(doc.childNodes());
  EXPECT_EQ(walk.item_count, 2);
  EXPECT_EQ(host.log.front(), "load slider_ctrl1(2)");
  EXPECT_EQ(used(walk, "slider"), std::vector<int>{2});
  EXPECT_EQ(walk.last_top, 2640);

  // A second reset must clear the count, the cursor and the used tables, so the same walk can take
  // another document.
  walk.reset();
  EXPECT_EQ(walk.item_count, 0);
  EXPECT_EQ(walk.last_top, 0);
  EXPECT_TRUE(used(walk, "slider").empty());
}

TEST(ConfigWalk, DeepAndEndlessDocumentsNeitherOverflowNorWrap) {
  // 100,000 nested typed elements: deeper than a recursive walk could go, and more entries
  // than the 16-bit counter can number.
  const int depth = 100000;
  std::string xml;
  // 24 bytes per level covers the 15-character opening tag and the 4-character closing tag.
  xml.reserve(static_cast<std::size_t>(depth) * 24);
  for (int i = 0; i < depth; ++i) xml += "<x type=\"note\">";
  for (int i = 0; i < depth; ++i) xml += "</x>";
  const auto w = walk_document(xml);
  // The count stops at 32767, the largest int16_t, rather than wrapping negative; note is not a
  // known kind, so nothing is loaded or logged.
  EXPECT_EQ(w->walk->item_count, 32767);
  EXPECT_TRUE(w->host.log.empty());
}

}  // namespace
}  // namespace brightloom
