/*
 * Connects asking to Qt: QtAsker turns Messages and FileDialogs into QMessageBox and QFileDialog
 * calls, and two runners execute work on a worker thread while the GUI thread keeps handling
 * events. During the work a ForwardingAsker is installed through ScopedAsker, so each question the
 * worker asks is carried to the GUI thread and passed to the asker that was current before.
 * run_while_busy also installs an application-wide filter that drops input outside the open
 * question, and sets a busy cursor that each question swaps for an arrow while it is shown.
 */
#include "platform/asking_qt.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QThread>
#include <QWindow>
#include <exception>
#include <thread>

namespace brightloom {

namespace {

// Runs ask on the GUI thread, waiting for it there when called on another.
void on_gui_thread(const std::function<void()>& ask) {
  QCoreApplication* app = QCoreApplication::instance();
  // On the GUI thread the question runs directly, because a blocking queued call made from the
  // receiver's own thread would deadlock.
  if (QThread::currentThread() == app->thread()) {
    ask();
    return;
  }
  // BlockingQueuedConnection makes the worker wait until the GUI thread has run ask, so the answer
  // that ForwardingAsker captures is written before the worker reads it.
  QMetaObject::invokeMethod(app, ask, Qt::BlockingQueuedConnection);
}

// Passes every question on to another asker, each asked inside around.
class ForwardingAsker : public Asker {
 public:
  using Around = std::function<void(const std::function<void()>&)>;
  ForwardingAsker(Asker& target, Around around) : target_(target), around_(std::move(around)) {
    // Asker::message fills an empty title from this object's own program title, so copying the
    // target's title keeps untitled messages titled as before.
    set_program_title(target.program_title());
  }

 protected:
  Answer show_message(const Message& m) override {
    Answer answer{};
    around_([&] { answer = target_.message(m.text, m.buttons, m.icon, m.title); });
    return answer;
  }
  std::optional<std::string> show_open(const FileDialog& dialog) override {
    std::optional<std::string> answer;
    around_([&] { answer = target_.open_file(dialog); });
    return answer;
  }
  std::optional<std::string> show_save(const FileDialog& dialog) override {
    std::optional<std::string> answer;
    around_([&] { answer = target_.save_file(dialog); });
    return answer;
  }

 private:
  Asker& target_;
  Around around_;
};

}  // namespace

void run_beside_event_loop(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  // With no application, or when called off the GUI thread, there is no event loop to keep
  // running, so work runs inline.
  if (!app || QThread::currentThread() != app->thread()) {
    work();
    return;
  }
  // asker() is read before ScopedAsker installs the forwarder, so the forwarder targets the
  // previous asker and not itself.
  ForwardingAsker gui_asker(asker(), on_gui_thread);
  ScopedAsker scoped(gui_asker);
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      // The exception is carried across threads and rethrown on the caller's thread after join.
      failure = std::current_exception();
    }
    // The quit is posted to the loop's thread and handled once the loop runs, so it is not lost
    // even when work ends before exec() starts.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // The thread must be joined before it is destroyed, or std::terminate is called. Joining after
  // the loop also keeps failure stable when it is read.
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

namespace {

// Drops the user's input to every window but the question the work asks: the modal dialog on
// top, the windows it opens itself (a completer's list, a context menu, a box of its own) and
// any popup, which only that dialog can have opened while everything else takes no input.
class InputBlocker : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only these user-input event types are filtered. Paint, timer and other events pass, so
    // windows keep repainting.
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::Close:
        break;
      default:
        return false;
    }
    if (belongs_to_question(watched)) return false;
    // Returning true swallows the event, so the window it was meant for never sees it.
    event->ignore();
    return true;
  }

 private:
  // The widget a window system window stands for.
  static const QWidget* widget_of(const QObject* watched) {
    if (watched->isWidgetType()) return static_cast<const QWidget*>(watched);
    // An event sent to a QWindow is matched to the top-level widget whose window handle is that
    // QWindow or one of its parents.
    for (const QObject* o = watched; o != nullptr; o = o->parent()) {
      const auto* handle = qobject_cast<const QWindow*>(o);
      if (handle == nullptr) continue;
      for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == handle) return top;
      }
    }
    return nullptr;
  }

  static bool belongs_to_question(const QObject* watched) {
    const QWidget* modal = QApplication::activeModalWidget();
    const QWidget* widget = widget_of(watched);
    // With no modal dialog open, or with no widget found, nothing counts as the question and the
    // input is dropped.
    if (modal == nullptr || widget == nullptr) return false;
    const QWidget* window = widget->window();
    if (window == QApplication::activePopupWidget()) return true;
    // Climbs from the window through each parent widget's window, so a box or list opened by the
    // modal dialog reaches the dialog as an ancestor.
    for (const QWidget* w = window; w != nullptr;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
      if (w == modal) return true;
    }
    return false;
  }
};

// Asks under the normal cursor: the question is the user's to answer while the work waits.
void with_normal_cursor(const std::function<void()>& ask) {
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  struct Restore {
    // The destructor restores the cursor even when ask throws, which keeps the override-cursor
    // stack balanced.
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  ask();
}

}  // namespace

void run_while_busy(const std::function<void()>& work) {
  // Without a QApplication there are no widgets to block or cursors to set, so only the worker
  // thread is used.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    run_beside_event_loop(work);
    return;
  }
  InputBlocker blocker;
  qApp->installEventFilter(&blocker);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  struct Restore {
    InputBlocker& blocker;
    ~Restore() {
      QApplication::restoreOverrideCursor();
      qApp->removeEventFilter(&blocker);
    }
  } restore{blocker};
  // run_beside_event_loop wraps this forwarder in its own GUI-thread forwarder, so a question is
  // first carried to the GUI thread and then shown under the arrow cursor.
  ForwardingAsker normal_cursor(asker(), with_normal_cursor);
  ScopedAsker scoped(normal_cursor);
  run_beside_event_loop(work);
}

std::string qt_filter(const std::string& classic_filter) {
  const QStringList parts = QString::fromStdString(classic_filter).split('|');
  QStringList out;
  // Parts are taken in pairs of name and patterns, and a trailing name with no patterns is
  // dropped. Example: "Text (*.a) | *.a | Other | *.b;*.c" gives "Text (*.a);;Other (*.b *.c)",
  // because the first name already contains its patterns.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString name = parts[i].trimmed();
    const QString patterns = parts[i + 1].trimmed().replace(';', ' ');
    out << (name.contains(patterns) ? name : name + " (" + patterns + ")");
  }
  return out.join(";;").toStdString();
}

Answer QtAsker::show_message(const Message& m) {
  QMessageBox box(parent_);
  box.setWindowTitle(QString::fromStdString(m.title));
  // Messages quote package text (entry names, paths): shown as written, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(m.text));
  switch (m.icon) {
    case Icon::kExclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case Icon::kCritical:
      box.setIcon(QMessageBox::Critical);
      break;
    case Icon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case Icon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case Icon::kNone:
      break;
  }
  switch (m.buttons) {
    case Buttons::kOk:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::kOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case Buttons::kYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case Buttons::kYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // Yes, No and Ok map directly. Cancel, or any other result, maps to kOk for an OK-only box and
  // to kCancel otherwise, matching the other askers' defaults.
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::kYes;
    case QMessageBox::No:
      return Answer::kNo;
    case QMessageBox::Ok:
      return Answer::kOk;
    default:
      return m.buttons == Buttons::kOk ? Answer::kOk : Answer::kCancel;
  }
}

std::optional<std::string> QtAsker::show_open(const FileDialog& d) {
  const QString f = QFileDialog::getOpenFileName(parent_, QString::fromStdString(d.title),
                                                 QString::fromStdString(d.file_name),
                                                 QString::fromStdString(qt_filter(d.filter)));
  // An empty name from the dialog is taken as cancelled.
  if (f.isEmpty()) return std::nullopt;
  return f.toStdString();
}

std::optional<std::string> QtAsker::show_save(const FileDialog& d) {
  // The dialog asks before it names an existing file: a name picked by mistake must not cost
  // the user that file.
  const QString f = QFileDialog::getSaveFileName(parent_, QString::fromStdString(d.title),
                                                 QString::fromStdString(d.file_name),
                                                 QString::fromStdString(qt_filter(d.filter)));
  if (f.isEmpty()) return std::nullopt;
  return f.toStdString();
}

}  // namespace brightloom
