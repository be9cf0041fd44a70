#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/file_dialog_typing.hpp"
#include "common/qt_app.hpp"
#include "common/temp_dir.hpp"
#include "platform/asking_qt.hpp"

namespace brightloom {
namespace {

// Messages quote what packages hold: markup in them is shown as written and loads nothing.
TEST(QtAsker, MessageBoxesShowTheirTextAsPlainText) {
  testing::qt_app();
  QtAsker asker("Program");
  const std::string text = "Error: <img src=\"/dev/zero\"> <b>entry</b> &lt;";
  QString shown_text;
  Qt::TextFormat format = Qt::AutoText;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown_text = box->text();
    format = box->textFormat();
    box->accept();
  });
  asker.message(text, Buttons::kOk, Icon::kExclamation, "<i>title</i>");
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown_text.toStdString(), text);
}

// While the work runs, the windows take no command and do not close, the cursor says busy, and a
// question the work asks is answered as usual.
TEST(RunWhileBusy, OnlyTheWorksOwnDialogsTakeInput) {
  testing::qt_app();
  QtAsker qt_asker("Program");
  ScopedAsker scoped(qt_asker);
  QPushButton window("command");
  int commands = 0;
  QObject::connect(&window, &QPushButton::clicked, [&] { ++commands; });
  window.show();

  std::atomic<bool> poked = false;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  QTimer::singleShot(0, [&] {
    cursor =
        QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
    QTest::mouseClick(&window, Qt::LeftButton);
    QTest::keyClick(&window, Qt::Key_Space);
    window.close();
    poked = true;
  });
  // Answers the work's question once its box is up.
  QTimer answerer;
  answerer.setInterval(10);
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    answerer.stop();
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
  });
  answerer.start();
  Answer answer = Answer::kCancel;
  run_while_busy([&] {
    for (int i = 0; i < 5000 && !poked; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    answer = asker().message("Go on?", Buttons::kYesNo);
  });

  EXPECT_TRUE(poked);
  EXPECT_EQ(cursor, Qt::BusyCursor);
  EXPECT_EQ(commands, 0);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(answer, Answer::kYes);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Afterwards the window takes commands again.
  QTest::mouseClick(&window, Qt::LeftButton);
  EXPECT_EQ(commands, 1);
}

// A file name asked inside the work: its completer's list pops up as the name is typed, and the
// dialog still takes every key, under the normal cursor.
TEST(RunWhileBusy, AFileDialogTheWorkOpensTakesAllItsInput) {
  testing::qt_app();
  testing::TempDir temp;
  testing::write_file(temp / "creative one.qmf", "x");
  testing::write_file(temp / "creative two.qmf", "x");
  QtAsker qt_asker("Program");
  ScopedAsker scoped(qt_asker);

  const QString name = QString::fromStdString((temp / "creative three.qmf").string());
  testing::FileNameTypist typed(name);
  std::optional<std::string> chosen;
  run_while_busy([&] {
    chosen = asker().save_file(FileDialog{"", "Packages (*.qmf) | *.qmf", ""});
  });

  ASSERT_TRUE(typed.dialog_found);
  EXPECT_TRUE(typed.completer_popped);
  EXPECT_TRUE(typed.normal_cursor);
  EXPECT_TRUE(typed.accepted);
  EXPECT_EQ(chosen, std::optional<std::string>(name.toStdString()));
}

}  // namespace
}  // namespace brightloom
