#include "common/file_dialog_typing.hpp"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QTest>

#include "common/qt_app.hpp"

namespace brightloom::testing {

namespace {

bool some_window_takes_keys() {
  return QApplication::activePopupWidget() != nullptr || QApplication::focusWidget() != nullptr;
}

// Where the window system delivers a key now. A closed popup gives the activation back to the
// window under it, as a window manager does; the offscreen platform leaves none active.
QWidget* key_target() {
  if (!some_window_takes_keys()) {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->activateWindow();
    wait_for(some_window_takes_keys, 2000);
  }
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  return QApplication::activeModalWidget();
}

QFileDialog* open_dialog() {
  return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
}

bool popup_shown() {
  return QApplication::activePopupWidget() != nullptr;
}

}  // namespace

FileNameTypist::FileNameTypist(QString name) : name_(std::move(name)) {
  // Polled from the event loop the dialog runs: the keys are typed inside it.
  watch_.setInterval(10);
  QObject::connect(&watch_, &QTimer::timeout, [this] {
    if (open_dialog() == nullptr) return;
    watch_.stop();
    type_into_dialog();
  });
  watch_.start();
}

void FileNameTypist::type_into_dialog() {
  dialog_found = true;
  QFileDialog* dialog = open_dialog();
  const QCursor* cursor = QApplication::overrideCursor();
  normal_cursor = cursor == nullptr || cursor->shape() == Qt::ArrowCursor;
  for (const QChar c : name_) {
    QTest::keyClick(key_target(), c.toLatin1());
    // The completer lists the folder's files as they are read.
    wait_for(popup_shown, 50);
    completer_popped = completer_popped || popup_shown();
  }
  if (!completer_popped) completer_popped = wait_for(popup_shown, 2000);
  // The first Enter may only close the completer's list; the next one is the dialog's.
  for (int i = 0; i < 3 && open_dialog() == dialog; ++i) {
    QTest::keyClick(key_target(), Qt::Key_Return);
    wait_for([dialog] { return open_dialog() != dialog; }, 500);
  }
  accepted = open_dialog() != dialog && dialog->result() == QDialog::Accepted;
  if (open_dialog() == dialog) dialog->reject();
}

}  // namespace brightloom::testing
