/*
 * Checks that opening a package stacks one panel per entry in the editor, in entry order and at a
 * fixed vertical step, and that each panel's controls read and write the value the editor's core
 * holds at the same position. A title file that is no picture hides its panel but keeps its band,
 * so the panels below stay where they would be.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSlider>

#include <string>

#include "panels/banner_ctrl.hpp"
#include "panels/combo_ctrl.hpp"
#include "panels/file_browser.hpp"
#include "panels/slider_ctrl.hpp"
#include "panels/sound_ctrl.hpp"
#include "studio/frm_editor.hpp"
#include "studio_test_support.hpp"

using brightloom::testing::StudioTest;

namespace brightloom {
namespace {

class EditorPanels : public StudioTest {};

TEST_F(EditorPanels, OpeningTheSampleStacksItsPanelsInEntryOrder) {
  frm_editor editor(passwords_);
  editor.Show();
  editor.open_duzezeda(sample_package().string());
  ASSERT_TRUE(asker_.messages.empty());

  ASSERT_NE(editor.panel<banner_ctrl>(1), nullptr);
  ASSERT_NE(editor.panel<file_browser>(2), nullptr);
  EXPECT_NE(editor.panel<slider_ctrl>(3), nullptr);
  EXPECT_NE(editor.panel<sound_ctrl>(4), nullptr);
  EXPECT_NE(editor.panel<combo_ctrl>(5), nullptr);

  banner_ctrl* title = editor.panel<banner_ctrl>(1);
  file_browser* picture = editor.panel<file_browser>(2);
  // Top 100 stands at pixel 7, which reports 105; each next panel 2635 twips below that.
  EXPECT_EQ(title->geometry(), QRect(8, 7, 609, 169));
  // The two tops differ by 176 pixels, which at 15 twips a pixel is the 2640-twip step that
  // last_top adds for each further panel.
  EXPECT_EQ(picture->geometry(), QRect(8, 183, 609, 169));
  EXPECT_TRUE(title->isVisibleTo(&editor));
  EXPECT_TRUE(picture->isVisibleTo(&editor));
  EXPECT_EQ(editor.core.item_count, 5);
  // The fifth panel's top is the first top 105 plus four steps of 2640, that is 10665.
  EXPECT_EQ(editor.core.last_top, 105 + 4 * 2640);
  // Height adds 2535 and a 100 margin to that last top, 13300 in all.
  EXPECT_EQ(editor.Height(), 2535 + 105 + 4 * 2640 + 100);
  EXPECT_TRUE(editor.core.image_used(2));
  EXPECT_TRUE(editor.core.slider_used(3));
  EXPECT_TRUE(editor.core.sound_used(4));

  // The 609 x 177 title is read as far as the panel shows it.
  EXPECT_EQ(title->findChild<QLabel*>("Image1")->size(), QSize(609, 169));
  const auto labels = picture->findChildren<QLabel*>();
  const auto has_text = [&](const QString& text) {
    for (auto* l : labels) {
      if (l->text() == text) return true;
    }
    return false;
  };
  EXPECT_TRUE(has_text("Picture"));
  EXPECT_TRUE(has_text("Choose a picture for the creative."));
  EXPECT_TRUE(picture->findChild<QWidget*>("ImageStudio1")->isVisibleTo(picture));

  // Each panel shows the value the core holds at its position, and the user's changes go there.
  QSlider* slider = editor.panel<slider_ctrl>(3)->findChild<QSlider*>("cSlider1");
  QComboBox* list = editor.panel<combo_ctrl>(5)->findChild<QComboBox*>("Combo1");
  EXPECT_EQ(slider->value(), editor.core.value_at<SliderValue>(3)->value());
  EXPECT_EQ(list->currentIndex(), editor.core.value_at<ComboValue>(5)->selected());
  // Setting the controls directly emits their change signals, and the expectations below show
  // those changes reaching the core at once.
  slider->setValue(9);
  list->setCurrentIndex(1);
  EXPECT_EQ(editor.core.value_at<SliderValue>(3)->value(), 9);
  EXPECT_EQ(editor.core.value_at<ComboValue>(5)->selected(), 1);

  // The next open starts a new column; unloading takes the panels away.
  editor.open_duzezeda(sample_package().string());
  // One banner and still five items after the second open: the earlier panels were replaced, not
  // added to.
  EXPECT_EQ(editor.findChildren<banner_ctrl*>().size(), 1);
  EXPECT_EQ(editor.core.item_count, 5);
  // Unload asks the close question; No lets it close without a save.
  asker_.answers = {Answer::kNo};
  EXPECT_TRUE(editor.Unload());
  EXPECT_TRUE(editor.findChildren<file_browser*>().isEmpty());
  EXPECT_TRUE(editor.panels().empty());
}

TEST_F(EditorPanels, ATitleThatIsNoPictureLeavesAnEmptyBandAboveTheOthers) {
  // The shared test creative's title.png holds text, not a picture.
  frm_editor editor(passwords_);
  editor.Show();
  editor.open_duzezeda(good_package().string());
  ASSERT_NE(editor.panel<banner_ctrl>(1), nullptr);
  EXPECT_FALSE(editor.panel<banner_ctrl>(1)->isVisibleTo(&editor));
  ASSERT_NE(editor.panel<file_browser>(2), nullptr);
  EXPECT_TRUE(editor.panel<file_browser>(2)->isVisibleTo(&editor));
  // The hidden title still holds its band, so the picture stands at pixel 183 as in the sample.
  EXPECT_EQ(editor.panel<file_browser>(2)->y(), 183);
  // 2745 is the picture panel's top, 105 plus one 2640 step, so Height is 2535 + 2745 + 100 =
  // 5380.
  EXPECT_EQ(editor.Height(), 2535 + 2745 + 100);
}

}  // namespace
}  // namespace brightloom
