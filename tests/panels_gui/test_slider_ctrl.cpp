/*
 * Tests the slider_ctrl panel and its SliderValue. A slider entry with min, max and default_value
 * attributes is loaded into an XML document and passed through the editor's own feed. The QSlider
 * cSlider1, the number label lbl_sliderval and the saved text are then compared with each case.
 * make_panel replaces both the value and the panel when a test needs a clean start between cases.
 */
#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>
#include <memory>

#include "panel_test_support.hpp"
#include "panels/entry.hpp"
#include "panels/slider_ctrl.hpp"

namespace brightloom {
namespace {

using testing::click;
using testing::PanelFeeding;

class SliderCtrlTest : public ::testing::Test {
 protected:
  // A document with one slider entry at position 1, fed with the editor's own feed.
  void feed(const std::string& min, const std::string& max, const std::string& default_value,
            const std::string& value) {
    // The attributes and the text node are pasted in as given, so cases can feed non-numeric forms
    // such as 05 or 2.5.
    ASSERT_TRUE(
        doc_.load_string("<c><main_swf>m.swf</main_swf><v type=\"slider\" label=\"Speed\" "
                         "desc=\"How fast\" min=\"" +
                         min + "\" max=\"" + max + "\" default_value=\"" + default_value + "\">" +
                         value + "</v></c>"));
    PanelFeeding feeding(*panel_);
    SliderValue::feed(*panel_, entry_node(doc_.childNodes(), 1), feeding);
  }

  std::string saved() {
    value_->save(doc_.childNodes(), 1);
    return first_value_node(entry_node(doc_.childNodes(), 1)).nodeValue();
  }
  QSlider& slider() { return *panel_->findChild<QSlider*>("cSlider1"); }
  QString shown() { return panel_->findChild<QLabel*>("lbl_sliderval")->text(); }

  XmlDocument doc_;
  // A new value and the panel over it.
  void make_panel() {
    // The panel is reset before value_ is replaced, since the panel refers to the value it was
    // built over.
    panel_.reset();
    value_ = std::make_unique<SliderValue>();
    panel_ = std::make_unique<slider_ctrl>(*value_);
  }

  // Default member initialisers run in declaration order, so value_ exists before panel_ takes a
  // reference to it.
  std::unique_ptr<SliderValue> value_ = std::make_unique<SliderValue>();
  std::unique_ptr<slider_ctrl> panel_ = std::make_unique<slider_ctrl>(*value_);
};

TEST_F(SliderCtrlTest, ShowsAndSavesTheFedValue) {
  // Traced cases: 05 reads as 5, and 2.5 is cut to 2. 15 and -3 stand at the bounds 10 and 0. With
  // min 50 above max 10, the value 30 ends at 10.
  const struct {
    const char *min, *max, *value;
    int shown;  // a value outside the bounds stands at the nearer one
  } cases[] = {
      {"-10", "10", "-5", -5}, {"0", "10", "05", 5},
      {"0", "10", "2.5", 2},   {"0", "10", "15", 10},
      {"0", "10", "-3", 0},    {"200", "300", "250", 250},
      {"50", "10", "30", 10},  {"-32768", "32767", "-32768", -32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.min) + ".." + c.max + " " + c.value);
    make_panel();
    // The default is fed as 0 in every case; only the value decides what is shown.
    feed(c.min, c.max, "0", c.value);
    EXPECT_EQ(slider().value(), c.shown);
    EXPECT_EQ(shown(), QString::number(c.shown));
    EXPECT_EQ(saved(), std::to_string(c.shown));
  }
}

TEST_F(SliderCtrlTest, TheNumberFollowsTheUserAndReadsZeroUntilThen) {
  // Before any feed the label reads 0 while the slider stands at 1, so the label does not start
  // from the slider's own value.
  EXPECT_EQ(shown(), "0");
  EXPECT_EQ(slider().value(), 1);
  feed("-10", "10", "3", "-5");
  slider().setFocus();
  // Each Right press moves one step, so two presses take -5 to -3. End then goes to the maximum,
  // 10.
  QTest::keyClick(&slider(), Qt::Key_Right);
  QTest::keyClick(&slider(), Qt::Key_Right);
  EXPECT_EQ(shown(), "-3");
  QTest::keyClick(&slider(), Qt::Key_End);
  EXPECT_EQ(shown(), "10");
  EXPECT_EQ(saved(), "10");
}

TEST_F(SliderCtrlTest, DefaultButtonPutsTheDefaultBack) {
  feed("0", "10", "3", "5");
  slider().setFocus();
  // Two steps up from 5 give 7. The default button then puts back the fed default, 3.
  QTest::keyClick(&slider(), Qt::Key_Right);
  QTest::keyClick(&slider(), Qt::Key_Right);
  ASSERT_EQ(saved(), "7");
  click(panel_->findChild<PictureButton*>("cmd_default"));
  EXPECT_EQ(slider().value(), 3);
  EXPECT_EQ(shown(), "3");
  EXPECT_EQ(saved(), "3");
}

TEST_F(SliderCtrlTest, ANeverSetDefaultIsZero) {
  // The bounds and value are set directly with no feed, so no default was ever given.
  panel_->min_val(-10);
  panel_->max_val(10);
  panel_->current_val(6);
  click(panel_->findChild<PictureButton*>("cmd_default"));
  EXPECT_EQ(slider().value(), 0);
}

TEST_F(SliderCtrlTest, SaveWithoutItsEntryFailsAndWritesNothing) {
  feed("0", "10", "3", "5");
  EXPECT_THROW(value_->save(doc_.childNodes(), 2), PanelError);
  // This entry's only child is an element, with no text node. The save must throw and leave the
  // document text unchanged.
  ASSERT_TRUE(doc_.load_string("<c><m/><v type=\"slider\"><x>4</x></v></c>"));
  EXPECT_THROW(value_->save(doc_.childNodes(), 1), PanelError);
  EXPECT_EQ(testing::xml_text(doc_), "<c><m/><v type=\"slider\"><x>4</x></v></c>");
}

}  // namespace
}  // namespace brightloom
