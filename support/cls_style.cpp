/*
 * Keeps one top-level window's frame in Win32 style words, with the window's Qt flags and size
 * limits as the only state. The readers style_bits and ex_style_bits derive the words from the
 * window each time. The writers change the words and pass them to apply, which rebuilds the
 * managed flags and the size limits and changes them in place. An event filter turns the client's
 * mouse presses and releases into mClient_MouseDown and mClient_MouseUp. A left press with
 * AutoDrag starts a system move, and a right release with AutoSysMenu opens a window menu.
 */
#include "support/cls_style.hpp"

#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include "support/twips.hpp"

namespace brightloom {

namespace {

// Everything this class decides about a window's flags; other flags pass through untouched.
constexpr Qt::WindowFlags kManagedFlags =
    Qt::WindowType_Mask | Qt::CustomizeWindowHint | Qt::FramelessWindowHint | Qt::WindowTitleHint |
    Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
    Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowStaysOnTopHint |
    Qt::WindowFullscreenButtonHint;

Qt::WindowType window_type(Qt::WindowFlags flags) {
  return static_cast<Qt::WindowType>(flags.toInt() & Qt::WindowType_Mask);
}

// Equal minimum and maximum sizes are how "not sizable" is stored, since no flag holds it.
bool fixed_size(const QWidget* w) {
  return w->minimumSize() == w->maximumSize();
}

// Left 1, right 2, middle 4. Any other button is 0, and neither handler acts on it.
int button_number(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 1;
    case Qt::RightButton:
      return 2;
    case Qt::MiddleButton:
      return 4;
    default:
      return 0;
  }
}

// Example: Shift with Alt gives 1|4 = 5.
int shift_state(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
         (m & Qt::AltModifier ? 4 : 0);
}

}  // namespace

clsStyle::~clsStyle() {
  if (mClient) mClient->removeEventFilter(this);
}

void clsStyle::set_Client(QWidget* form) {
  if (mClient) mClient->removeEventFilter(this);
  mClient = form;
  if (mClient) mClient->installEventFilter(this);
  handle_ = mClient ? mClient->winId() : 0;
}

std::int32_t clsStyle::make_long(std::int16_t high, std::int16_t low) {
  // Going through uint16 keeps a negative low half from sign-extending into the upper bits.
  // Example: high -1 and low 2 give 0xFFFF0002.
  const auto h = static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16;
  return static_cast<std::int32_t>(h | static_cast<std::uint16_t>(low));
}

std::int32_t clsStyle::style_bits() const {
  const QWidget* w = mClient;
  if (!w) return 0;
  const Qt::WindowFlags f = w->windowFlags();
  std::int32_t style = 0;
  // The rule Qt's X11 backend decorates by: a frame unless frameless, and then a title unless
  // the hints were customized without one.
  const bool customized = f.testFlag(Qt::CustomizeWindowHint);
  if (!f.testFlag(Qt::FramelessWindowHint) && (!customized || f.testFlag(Qt::WindowTitleHint))) {
    // kCaption is two bits, kBorder|kDlgFrame. A read sets both or neither, while a write below
    // counts either bit as a caption.
    style |= kCaption;
  }
  if (f.testFlag(Qt::WindowSystemMenuHint)) style |= kSysMenu;
  if (f.testFlag(Qt::WindowMinimizeButtonHint)) style |= kMinimizeBox;
  if (f.testFlag(Qt::WindowMaximizeButtonHint)) style |= kMaximizeBox;
  if (!fixed_size(w)) style |= kThickFrame;
  return style;
}

std::int32_t clsStyle::ex_style_bits() const {
  const QWidget* w = mClient;
  if (!w) return 0;
  const Qt::WindowFlags f = w->windowFlags();
  std::int32_t ex = 0;
  if (window_type(f) == Qt::Tool) ex |= kExToolWindow;
  if (f.testFlag(Qt::WindowStaysOnTopHint)) ex |= kExTopMost;
  if (f.testFlag(Qt::WindowContextHelpButtonHint)) ex |= kExContextHelp;
  return ex;
}

void clsStyle::set_style_bit(std::int32_t bits, bool on) {
  // Both words are read fresh, so only the given bits change and all others survive the write.
  const std::int32_t style = style_bits();
  apply(on ? style | bits : style & ~bits, ex_style_bits());
  pRedraw();
}

void clsStyle::set_ex_style_bit(std::int32_t bits, bool on) {
  const std::int32_t ex = ex_style_bits();
  apply(style_bits(), on ? ex | bits : ex & ~bits);
  pRedraw();
}

void clsStyle::set_TopMost(bool on) {
  const std::int32_t ex = ex_style_bits();
  // Unlike the other writers, this one does not call pRedraw.
  apply(style_bits(), on ? ex | kExTopMost : ex & ~kExTopMost);
}

void clsStyle::apply(std::int32_t style, std::int32_t ex_style) {
  QWidget* w = mClient;
  if (!w) return;

  const Qt::WindowFlags old_flags = w->windowFlags();
  Qt::WindowType type = window_type(old_flags);
  // Setting the tool bit makes the window Qt::Tool. Clearing it turns a tool back into a plain
  // Qt::Window, and other window types are kept.
  if (ex_style & kExToolWindow) {
    type = Qt::Tool;
  } else if (type == Qt::Tool) {
    type = Qt::Window;
  }
  // Managed flags are dropped and rebuilt from the words alone. Unmanaged flags pass through
  // unchanged.
  Qt::WindowFlags flags = (old_flags & ~kManagedFlags) | type;
  if (style & kCaption) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  } else {
    // Without CustomizeWindowHint Qt keeps the button hints of a frameless window, so they
    // come back with the title bar.
    flags |= Qt::FramelessWindowHint;
  }
  // The system menu bit also brings the close button, so ControlBox off removes the close button
  // too.
  if (style & kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  if (style & kMaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
  if (ex_style & kExContextHelp) flags |= Qt::WindowContextHelpButtonHint;
  if (ex_style & kExTopMost) flags |= Qt::WindowStaysOnTopHint;

  const bool sizable = (style & kThickFrame) != 0;
  // Size limits change even when the flags stay the same. A window made fixed keeps its current
  // size.
  if (sizable && fixed_size(w)) {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else if (!sizable && !fixed_size(w)) {
    w->setFixedSize(w->size());
  }

  if (flags == old_flags) return;
  // In place, as a frame change: setWindowFlags would hide the window and show it again, which
  // loses its focus and window state on the way.
  w->overrideWindowFlags(flags);
  // A window not yet created has no handle. It then gets its flags only through the widget.
  if (QWindow* window = w->windowHandle()) window->setFlags(flags);
}

void clsStyle::pRedraw() {
  if (mClient) mClient->update();
}

void clsStyle::ShowSysMenu(std::int32_t x, std::int32_t y) {
  // x goes in the low half and y in the high half. Each is cut to 16 bits.
  send_sys_command(make_long(static_cast<std::int16_t>(y), static_cast<std::int16_t>(x)));
}

void clsStyle::send_sys_command(std::int32_t lparam) {
  QWidget* w = mClient;
  if (!w) return;
  // The int16 casts restore negative coordinates, which occur on screens left of or above the
  // primary one.
  const QPoint at(static_cast<std::int16_t>(lparam & 0xFFFF),
                  static_cast<std::int16_t>((lparam >> 16) & 0xFFFF));
  // X11 has no window menu a program can open, so the window gets one of its own.
  auto* menu = new QMenu(w);
  // The menu is parented to w and deletes itself once closed, so each call makes a new one.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const bool maximized = w->isMaximized();
  const bool minimized = w->isMinimized();
  menu->addAction(tr("Restore"), w, &QWidget::showNormal)->setEnabled(maximized || minimized);
  menu->addAction(tr("Move"), w,
                  [w] {
                    if (QWindow* h = w->windowHandle()) h->startSystemMove();
                  })
      ->setEnabled(!maximized);
  menu->addAction(tr("Minimize"), w, &QWidget::showMinimized)
      ->setEnabled(MinButton() && !minimized);
  menu->addAction(tr("Maximize"), w, &QWidget::showMaximized)
      ->setEnabled(MaxButton() && !maximized);
  menu->addSeparator();
  menu->addAction(tr("Close"), w, &QWidget::close);
  menu->popup(at);
}

void clsStyle::mClient_MouseDown(int button, int, double, double) {
  // Only a left press starts a move, and only when AutoDrag is on and a client is set.
  if (button != 1 || !auto_drag_ || !mClient) return;
  if (QWindow* h = mClient->windowHandle()) h->startSystemMove();
}

void clsStyle::mClient_MouseUp(int button, int, double, double) {
  // The menu opens at the current cursor position in screen coordinates, not at the event's x and
  // y.
  const QPoint cursor = QCursor::pos();
  if (button == 2 && auto_sys_menu_) ShowSysMenu(cursor.x(), cursor.y());
}

bool clsStyle::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mClient &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
    const auto* e = static_cast<QMouseEvent*>(event);
    const int button = button_number(e->button());
    const int shift = shift_state(e->modifiers());
    // Positions are scaled by kTwipsPerPixel before reaching the handlers, which ignore them.
    const double x = e->position().x() * kTwipsPerPixel;
    const double y = e->position().y() * kTwipsPerPixel;
    if (event->type() == QEvent::MouseButtonPress) {
      mClient_MouseDown(button, shift, x, y);
    } else {
      mClient_MouseUp(button, shift, x, y);
    }
  }
  // The event is never consumed, so the client still handles every press and release.
  return QObject::eventFilter(watched, event);
}

}  // namespace brightloom
