#include <gtest/gtest.h>

#include "panels/combo_value.hpp"
#include "panels/entry.hpp"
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

}  // namespace
}  // namespace brightloom
