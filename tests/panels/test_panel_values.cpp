#include <gtest/gtest.h>

#include "panels/combo_value.hpp"
#include "panels/entry.hpp"
#include "panels/slider_value.hpp"
#include "panels/sound_value.hpp"

namespace brightloom {
namespace {

TEST(SoundValue, TheDefaultButtonTestsTheLastFiveCharactersForNull) {
  const struct {
    const char* default_path;
    const char* choice;
  } cases[] = {
      {"/w/NULL", "NULL"},
      {"/w/resource/NULL", "NULL"},
      {"/w/NULLx", "NULL"},        // "NULL" and one more character
      {"/w/NULLab", "/w/NULLab"},  // starts six characters from the end
      {"/w/NULL.mp3", "/w/NULL.mp3"},
      {"/w/null", "/w/null"},  // the sentinel is upper case only
      {"/w/resource/a.mp3", "/w/resource/a.mp3"},
      {"NUL", "NUL"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SoundValue value;
    value.set_default(c.default_path);
    EXPECT_EQ(value.default_choice(), c.choice) << c.default_path;
  }
}

TEST(SoundValue, OnlyEmptyAndNullMeanNoSound) {
  const struct {
    const char* path;
    bool sound;
    const char* current;
  } cases[] = {{"", false, "NULL"},
               {"NULL", false, "NULL"},
               {"null", true, "null"},
               {"/w/NULL", true, "/w/NULL"},
               {"/w/a.mp3", true, "/w/a.mp3"}};
  for (const auto& c : cases) {
    SoundValue value;
    EXPECT_EQ(value.set(c.path), c.sound) << c.path;
    EXPECT_EQ(value.current_path(), c.current) << c.path;
  }
}

TEST(ComboValue, HoldsOneHundredAndOneSlotsAndRefusesMore) {
  ComboValue values;
  for (int k = 0; k < ComboValue::kSlots; ++k) {
    EXPECT_EQ(values.add("v" + std::to_string(k)), k);
  }
  EXPECT_THROW(values.add("extra"), PanelError);
  EXPECT_EQ(values.option_count(), 101);
  EXPECT_EQ(values.item_value(100), "v100");
  EXPECT_THROW(values.item_value(101), PanelError);
  EXPECT_THROW(values.item_value(-1), PanelError);
}

TEST(SliderValue, StaysWithinItsBoundsAndSavesWhatItHolds) {
  const struct {
    std::int16_t min, max, value;
    int holds;  // a value outside the bounds stands at the nearer one
  } cases[] = {
      {-10, 10, -5, -5},
      {0, 10, 15, 10},
      {0, 10, -3, 0},
      {200, 300, 250, 250},
      {50, 10, 30, 10},  // a maximum below the minimum pulls the minimum down
      {-32768, 32767, -32768, -32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    SliderValue value;
    value.min_val(c.min);
    value.max_val(c.max);
    value.current_val(c.value);
    EXPECT_EQ(value.value(), c.holds);
    XmlDocument doc;
    ASSERT_TRUE(doc.load_string("<c><m/><v type=\"slider\">1</v></c>"));
    value.save(doc.childNodes(), 1);
    EXPECT_EQ(first_value_node(entry_node(doc.childNodes(), 1)).nodeValue(),
              std::to_string(c.holds));
  }
  // Unfed, as a new slider: 0..99 holding 1; the default, never set, is 0.
  SliderValue fresh;
  EXPECT_EQ(fresh.value(), 1);
  EXPECT_EQ(fresh.max(), 99);
  fresh.to_default();
  EXPECT_EQ(fresh.value(), 0);
  fresh.min_val(3);
  fresh.default_(7);
  EXPECT_EQ(fresh.value(), 3);
  fresh.to_default();
  EXPECT_EQ(fresh.value(), 7);
}

TEST(ComboValue, SelectsTheMatchedOptionAmongLookAlikesAndSavesItsValue) {
  ComboValue value;
  EXPECT_EQ(value.selected(), -1);
  value.add_item("X", "1");
  value.add_item("X", "2");
  value.selected_item("X");  // right after adding the matching one: that one
  EXPECT_EQ(value.selected(), 1);
  value.add_item("Z", "3");
  value.selected_item("X");  // the last added shows another text: the first "X"
  EXPECT_EQ(value.selected(), 0);
  value.selected_item("x");  // no option shows it: as it was
  EXPECT_EQ(value.selected(), 0);
  value.select(2);
  XmlDocument doc;
  ASSERT_TRUE(doc.load_string("<c><m/><k type=\"combo\"><o label=\"X\">1</o>1</k></c>"));
  value.save(doc.childNodes(), 1);
  EXPECT_EQ(entry_node(doc.childNodes(), 1).childNodes().item(1).nodeValue(), "3");
  value.select(7);
  EXPECT_EQ(value.selected(), -1);
  EXPECT_THROW(value.save(doc.childNodes(), 1), PanelError);
}

}  // namespace
}  // namespace brightloom
