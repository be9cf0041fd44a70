#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <memory>

#include "panel_test_support.hpp"
#include "panels/combo_ctrl.hpp"
#include "panels/entry.hpp"

namespace brightloom {
namespace {

using testing::PanelFeeding;
using testing::xml_text;

struct Option {
  std::string label, value;
};

std::string combo_document(const std::vector<Option>& options, const std::string& current) {
  std::string xml = "<c><main_swf>m.swf</main_swf><k type=\"combo\" label=\"Size\" desc=\"d\">";
  for (const auto& o : options) xml += "<o label=\"" + o.label + "\">" + o.value + "</o>";
  return xml + current + "</k></c>";
}

class ChoicePanel : public ::testing::Test {
 protected:
  // Loads a combo entry at position 1 and feeds it with the editor's own feed. Answers whether
  // an option matched, which is when the entry is recorded.
  bool feed(const std::vector<Option>& options, const std::string& current) {
    panel_.reset();
    value_ = std::make_unique<ComboValue>();
    panel_ = std::make_unique<combo_ctrl>(*value_);
    EXPECT_TRUE(doc_.load_string(combo_document(options, current)));
    PanelFeeding feeding(*panel_);
    ComboValue::feed(*panel_, entry_node(doc_.childNodes(), 1), feeding);
    return feeding.recorded;
  }

  QComboBox& list() { return *panel_->findChild<QComboBox*>("Combo1"); }
  std::string saved() {
    value_->save(doc_.childNodes(), 1);
    const XmlNodeList children = entry_node(doc_.childNodes(), 1).childNodes();
    return children.item(children.length() - 1).nodeValue();
  }

  XmlDocument doc_;
  std::unique_ptr<ComboValue> value_;
  std::unique_ptr<combo_ctrl> panel_;
};

TEST_F(ChoicePanel, ShowsTheStoredChoiceAndSavesThePickedOne) {
  ASSERT_TRUE(feed({{"Small", "s"}, {"Large", "l"}}, "l"));
  EXPECT_FALSE(list().isEditable());
  ASSERT_EQ(list().count(), 2);
  EXPECT_EQ(list().currentText(), "Large");
  EXPECT_EQ(saved(), "l");
  list().setFocus();
  QTest::keyClick(&list(), Qt::Key_Up);
  EXPECT_EQ(list().currentText(), "Small");
  EXPECT_EQ(saved(), "s");
  EXPECT_EQ(xml_text(doc_), combo_document({{"Small", "s"}, {"Large", "l"}}, "s"));
}

TEST_F(ChoicePanel, TheMatchedOptionStaysSelectedAmongLookAlikes) {
  const struct {
    std::vector<Option> options;
    std::string current;
    int selected;
  } cases[] = {
      // Same value twice: each is selected in turn, the later one stays.
      {{{"A", "x"}, {"B", "y"}, {"C", "y"}}, "y", 2},
      // Same text, different values: the option whose value matched, not the first "X".
      {{{"X", "1"}, {"X", "2"}, {"Z", "3"}}, "2", 1},
      {{{"X", "1"}, {"X", "2"}}, "1", 0},
      {{{"Z", "0"}, {"X", "1"}, {"X", "2"}, {"X", "3"}}, "3", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    ASSERT_TRUE(feed(c.options, c.current));
    EXPECT_EQ(list().currentIndex(), c.selected);
    EXPECT_EQ(saved(), c.current);
    // The user's later pick among look-alikes is saved by its own value too.
    list().setCurrentIndex(0);
    EXPECT_EQ(saved(), c.options[0].value);
  }
}

TEST_F(ChoicePanel, NoMatchingOptionMeansNoSelectionAndNoWrite) {
  for (const char* current : {"m", "S"}) {
    SCOPED_TRACE(current);
    EXPECT_FALSE(feed({{"Small", "s"}, {"Large", "l"}, {"Huge", "h"}}, current));
    EXPECT_EQ(list().count(), 3);
    EXPECT_EQ(list().currentIndex(), -1);
    EXPECT_EQ(list().currentText(), "");
    const std::string before = xml_text(doc_);
    EXPECT_THROW(value_->save(doc_.childNodes(), 1), PanelError);
    EXPECT_EQ(xml_text(doc_), before);
  }
  // A text that no option shows leaves the selection alone.
  ASSERT_TRUE(feed({{"Small", "s"}, {"Large", "l"}}, "l"));
  panel_->selected_item("large");
  EXPECT_EQ(list().currentText(), "Large");
}

TEST_F(ChoicePanel, OneHundredAndOneOptionsAreAllSavedAndNoMore) {
  std::vector<Option> options;
  for (int k = 0; k < 101; ++k)
    options.push_back({"Option " + std::to_string(k), "v" + std::to_string(k)});
  ASSERT_TRUE(feed(options, "v0"));
  ASSERT_EQ(list().count(), 101);
  for (int k = 0; k < 101; ++k) {
    list().setCurrentIndex(k);
    ASSERT_EQ(saved(), "v" + std::to_string(k));
  }
  // The 102nd is refused before it is listed, so every item still has its value.
  EXPECT_THROW(panel_->add_item("Option 101", "v101"), PanelError);
  EXPECT_EQ(list().count(), 101);
  EXPECT_EQ(list().currentIndex(), 100);
  EXPECT_EQ(saved(), "v100");
}

TEST_F(ChoicePanel, SaveNeedsTheEntryAndATextToWrite) {
  ASSERT_TRUE(feed({{"Small", "s"}, {"Large", "l"}}, "l"));
  EXPECT_THROW(value_->save(doc_.childNodes(), 2), PanelError);
  // An entry that ends with an option: writing would wipe that option out.
  const std::string ends_with_option = combo_document({{"Small", "s"}, {"Large", "l"}}, "");
  ASSERT_TRUE(doc_.load_string(ends_with_option));
  EXPECT_THROW(value_->save(doc_.childNodes(), 1), PanelError);
  EXPECT_EQ(xml_text(doc_), ends_with_option);
  // The last child of any other kind is the value node.
  ASSERT_TRUE(doc_.load_string("<c><m/><k type=\"combo\"><o label=\"A\">a</o><!--x--></k></c>"));
  value_->save(doc_.childNodes(), 1);
  EXPECT_EQ(xml_text(doc_), "<c><m/><k type=\"combo\"><o label=\"A\">a</o><!--l--></k></c>");
}

}  // namespace
}  // namespace brightloom
