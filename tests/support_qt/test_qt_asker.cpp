#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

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

}  // namespace
}  // namespace brightloom
