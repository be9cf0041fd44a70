#include "platform/esc/esc_poll.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

namespace brightloom {

EscPoll::EscPoll() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) global_ = make_x11_esc_source();
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

EscPoll::~EscPoll() = default;

bool EscPoll::escape_pressed() {
  if (global_) {
    bool pressed = false;
    global_->read(pressed, global_down_);
    latched_ = latched_ || pressed;
  }
  const bool result = latched_ || global_down_;
  latched_ = false;
  return result;
}

bool EscPoll::eventFilter(QObject* watched, QEvent* event) {
  // Only presses count here: the release of an Esc that closed a dialog may reach no window of
  // ours, so a down state kept from these events could stick. Held keys repeat their presses.
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    latched_ = true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brightloom
