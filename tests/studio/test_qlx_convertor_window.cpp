/*
 * Tests the qlx_convertor window: its layout, the drive list Drive1 and folder list Dir1 that move
 * together, and Command2, which packs the folder selected in Dir1 into a package file. The fixture
 * writes a creative on two temporary drives and gives the window four drive roots in a fixed
 * order; the last one never exists. Most tests script the file name through asker_. The last one
 * uses a real save dialog through QtAsker and FileNameTypist and closes the resulting message box
 * from a timer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/file_dialog_typing.hpp"
#include "platform/asking_qt.hpp"
#include "studio/editor_core.hpp"
#include "studio/qlx_convertor.hpp"
#include "studio_test_support.hpp"

namespace fs = std::filesystem;
using brightloom::testing::StudioTest;
using brightloom::testing::write_creative;

namespace brightloom {
namespace {

class ConvertorWindow : public StudioTest {
 protected:
  void SetUp() override {
    StudioTest::SetUp();
    write_creative(drive_a_ / "projects" / "show");
    write_creative(drive_b_ / "creative");
  }

  std::string model_path(const QModelIndex& index) {
    // Assumes Dir1's model is a QFileSystemModel, so that indexes can be turned back into paths.
    return static_cast<QFileSystemModel*>(window_->Dir1->model())->filePath(index).toStdString();
  }

  fs::path drive_a_ = tmp_ / "drive a";
  fs::path drive_b_ = tmp_ / "drive b";
  fs::path gone_ = tmp_ / "drive gone";
  std::unique_ptr<qlx_convertor> window_;

  void open_window(const fs::path& start) {
    // Order fixes the combo indexes: 0 is "/", 1 is drive a, 2 is drive b and 3 is the folder that
    // is never made.
    window_ = std::make_unique<qlx_convertor>(
        passwords_,
        std::vector<std::string>{"/", drive_a_.string(), drive_b_.string(), gone_.string()},
        start.string());
    window_->show();
  }
};

TEST_F(ConvertorWindow, CaptionAndControlsAtTheirPlaces) {
  open_window(drive_a_);
  EXPECT_EQ(window_->windowTitle(), "Brightloom QLX convertor");
  EXPECT_EQ(window_->size(), QSize(431, 326));
  EXPECT_EQ(window_->Drive1->geometry(), QRect(8, 16, 329, 21));
  EXPECT_EQ(window_->Dir1->geometry(), QRect(8, 40, 329, 261));
  EXPECT_EQ(window_->Command2->geometry(), QRect(344, 16, 81, 25));
  EXPECT_EQ(window_->Command2->text(), "Convert");
  ASSERT_EQ(window_->Drive1->count(), 4);
  EXPECT_EQ(window_->Drive1->itemText(0), "/");
}

TEST_F(ConvertorWindow, ListsStartAtTheStartFolderOnItsDrive) {
  // Enough folders before it to push the start folder out of sight at first.
  for (int i = 0; i < 40; ++i) fs::create_directories(drive_a_ / ("folder " + std::to_string(i)));
  const fs::path start = drive_a_ / "projects" / "show";
  open_window(start);
  EXPECT_EQ(window_->Drive1->currentText().toStdString(), drive_a_.string());
  EXPECT_EQ(window_->Dir1->drive(), drive_a_.string());
  EXPECT_EQ(window_->Dir1->path(), start.string());
  // The list's root stays at the drive, not the start folder; the start folder is the current item
  // inside it.
  EXPECT_EQ(model_path(window_->Dir1->rootIndex()), drive_a_.string());

  // Once the folders are read and sorted, the start folder is in sight.
  FolderList* list = window_->Dir1;
  const auto in_sight = [list] {
    // True only when the current item's whole rectangle lies within the visible viewport.
    return list->viewport()->rect().contains(list->visualRect(list->currentIndex()));
  };
  testing::wait_for([list] { return list->model()->rowCount(list->rootIndex()) >= 41; }, 5000);
  // Extra rounds of events let the scroll that follows sorting take effect before checking.
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_TRUE(in_sight());
}

TEST_F(ConvertorWindow, PickingADriveMovesTheFolderList) {
  open_window(drive_a_ / "projects");
  window_->Drive1->setCurrentIndex(2);
  EXPECT_EQ(window_->Dir1->drive(), drive_b_.string());
  EXPECT_EQ(window_->Dir1->path(), drive_b_.string());
  EXPECT_EQ(model_path(window_->Dir1->rootIndex()), drive_b_.string());

  // A drive that has gone: both lists stay where they were.
  window_->Drive1->setCurrentIndex(3);
  // Picking the missing drive falls back to index 2 and shows no message.
  EXPECT_EQ(window_->Drive1->currentIndex(), 2);
  EXPECT_EQ(window_->Dir1->path(), drive_b_.string());
  EXPECT_TRUE(asker_.messages.empty());
}

TEST_F(ConvertorWindow, ConvertPacksTheFolderClickedInTheList) {
  open_window(drive_b_);
  FolderList* list = window_->Dir1;
  // The model reads folders in the background.
  testing::wait_for([list] { return list->model()->rowCount(list->rootIndex()) != 0; }, 5000);
  // Row 0 is "creative", the only folder on drive b.
  const QModelIndex creative = list->model()->index(0, 0, list->rootIndex());
  ASSERT_EQ(model_path(creative), (drive_b_ / "creative").string());
  const QPoint at = list->visualRect(creative).center();
  // A press and then a release at the item's centre, sent to the viewport as a real click would
  // be; the release carries no held buttons.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &event);
  }
  EXPECT_EQ(list->path(), (drive_b_ / "creative").string());

  const fs::path target = tmp_ / "clicked.qmf";
  asker_.files.push_back(target.string());
  window_->Command2->click();
  ASSERT_EQ(asker_.texts(), std::vector<std::string>{"Created QMF file!"});
  EditorCore editor(passwords_);
  // A fresh EditorCore reopens the result; picture.png under resource and no nested "creative"
  // folder show that the folder's contents were packed at top level.
  ASSERT_EQ(editor.open_duzezeda(target.string()), OpenOutcome::kOpened);
  EXPECT_TRUE(fs::exists(fs::path(editor.temp_folder) / "resource" / "picture.png"));
  EXPECT_FALSE(fs::exists(fs::path(editor.temp_folder) / "creative"));
}

// The package's name typed into the real save dialog, its completer popping up on the way.
TEST_F(ConvertorWindow, TheNameIsTypedIntoTheSaveDialogAndThePackageWritten) {
  open_window(drive_b_ / "creative");
  // A file sharing the prefix "converted " with the target gives the completer something to pop
  // up.
  testing::write_file(tmp_ / "converted one.qmf", "x");
  QtAsker qt_asker("Brightloom Vantora");
  qt_asker.set_parent(window_.get());
  ScopedAsker scoped(qt_asker);
  const fs::path target = tmp_ / "converted two.qmf";
  testing::FileNameTypist typed(QString::fromStdString(target.string()));
  std::string told;
  // Every 10 ms the timer accepts any modal message box and keeps its text, so click() does not
  // stay blocked in the box.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    told = box->text().toStdString();
    box->accept();
  });
  closer.start(10);
  window_->Command2->click();

  ASSERT_TRUE(typed.dialog_found);
  EXPECT_TRUE(typed.completer_popped);
  EXPECT_TRUE(typed.accepted);
  EXPECT_EQ(told, "Created QMF file!");
  EditorCore editor(passwords_);
  ASSERT_EQ(editor.open_duzezeda(target.string()), OpenOutcome::kOpened);
  EXPECT_TRUE(fs::exists(fs::path(editor.temp_folder) / "resource" / "picture.png"));
}

}  // namespace
}  // namespace brightloom
