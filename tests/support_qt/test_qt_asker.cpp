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

#include "common/qt_app.hpp"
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

}  // namespace
}  // namespace brightloom
