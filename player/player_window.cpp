/*
 * Builds the window that the player and the studio preview share: a Flash view placed from twips,
 * a panel with a full-screen label over it, and a 10 ms timer that polls Esc. Releasing the mouse
 * on the label drops the title bar, maximizes the window and hides the panel. Esc puts back the
 * title bar, the normal state and the panel. The Esc switch does nothing, and the label leaves the
 * title bar alone, until set_up_switch has made form_style, so it runs last in loading. load_swf
 * plays the package's main movie, and every resize keeps the Flash view covering the window.
 */
#include "player/player_window.hpp"

#include <QMouseEvent>
#include <QPixmap>
#include <algorithm>

#include "assets/art.hpp"
#include "package/messages.hpp"
#include "platform/asking.hpp"
#include "platform/flash/flash_view.hpp"
#include "player/main_swf.hpp"
#include "player/report.hpp"
#include "support/twips.hpp"

namespace brightloom {

namespace {

const char* state_name(Qt::WindowStates state) {
  // Minimized is tested first because the state flags can combine, so a minimized full-screen
  // window reports minimized.
  if (state & Qt::WindowMinimized) return "minimized";
  if (state & Qt::WindowFullScreen) return "fullscreen";
  if (state & Qt::WindowMaximized) return "maximized";
  return "normal";
}

}  // namespace

PlayerWindow::PlayerWindow(const QRect& flash, std::string message_title, QWidget* parent)
    : QWidget(parent), message_title_(std::move(message_title)) {
  init_art_resources();

  // Not in a layout: it follows the outer size, from the load step on; until then it has its
  // design size.
  ShockwaveFlash1 = new FlashView(this);
  ShockwaveFlash1->setGeometry(twips_to_pixels(flash.x()), twips_to_pixels(flash.y()),
                               twips_to_pixels(flash.width()), twips_to_pixels(flash.height()));

  Picture1 = new QWidget(this);
  Picture1->setAutoFillBackground(true);
  // 30000 twips is 2000 pixels, far wider than the 789-pixel design width, so the panel spans the
  // whole top edge.
  Picture1->setGeometry(0, 0, twips_to_pixels(30000), twips_to_pixels(495));
  cmd_fullscreen = new QLabel(Picture1);
  cmd_fullscreen->setGeometry(twips_to_pixels(120), 0, twips_to_pixels(1500), twips_to_pixels(525));
  cmd_fullscreen->setPixmap(QPixmap(":/art/fullscreen.png"));
  cmd_fullscreen->installEventFilter(this);
  Picture1->raise();  // over the movie

  Timer1 = new QTimer(this);
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, &PlayerWindow::Timer1_Timer);
  Timer1->start();

  resize(twips_to_pixels(kDesignWidth), twips_to_pixels(kDesignHeight));
}

PlayerWindow::~PlayerWindow() = default;

void PlayerWindow::load_swf(const std::string& swf_folder) {
  const MainSwf found = find_main_swf(swf_folder);
  switch (found.status) {
    case MainSwf::kNoConfig:
      break;
    case MainSwf::kOutsidePackage:
      break;  // as for a movie that is missing: nothing plays, nothing is said
    case MainSwf::kNoMainSwf:
      asker().message(kNoMainSwf, Buttons::kOk, Icon::kNone, message_title_);
      break;
    case MainSwf::kFound:
      ShockwaveFlash1->set_Movie(QString::fromStdString(found.movie));
      break;
  }
}

void PlayerWindow::set_up_switch() {
  form_style = std::make_unique<clsStyle>();
  form_style->set_Client(this);
  // An Esc that closed one of the load step's messages is no request to leave full screen.
  esc_poll.escape_pressed();
}

void PlayerWindow::cmd_fullscreen_Click() {
  if (form_style) form_style->set_Titlebar(false);
  setWindowState(Qt::WindowMaximized);
  Picture1->hide();
  report_window();
}

void PlayerWindow::Timer1_Timer() {
  // Always read, so that presses made before the switch exists are dropped, not kept.
  if (!esc_poll.escape_pressed() || !form_style) return;
  // was_normal means the title bar, the normal state and the panel were all already showing, so an
  // Esc here changes nothing visible and writes no report line.
  const bool was_normal =
      form_style->Titlebar() && windowState() == Qt::WindowNoState && Picture1->isVisibleTo(this);
  form_style->set_Titlebar(true);
  setWindowState(Qt::WindowNoState);
  Picture1->show();
  if (!was_normal) report_window();
}

QSize PlayerWindow::flash_size() const {
  const QSize outer = frameGeometry().size();
  // Example: an outer frame of 800x620 and a client area of 789x600, with the control at y = -8
  // (kFlashTop of -120 twips), give a height of max(620, 608) = 620.
  return {std::max(outer.width(), width()),
          std::max(outer.height(), height() - ShockwaveFlash1->y())};
}

void PlayerWindow::Form_Resize() {
  ShockwaveFlash1->resize(flash_size());
}

void PlayerWindow::report_window() const {
  report(std::string("window titlebar=") + (form_style && form_style->Titlebar() ? "1" : "0") +
         " state=" + state_name(windowState()) +
         " panel=" + (Picture1->isVisibleTo(this) ? "shown" : "hidden"));
}

bool PlayerWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == cmd_fullscreen && e->type() == QEvent::MouseButtonRelease) {
    const auto* m = static_cast<QMouseEvent*>(e);
    // Only a release inside the label counts, so pressing the label and dragging off it cancels
    // the click.
    if (m->button() == Qt::LeftButton && cmd_fullscreen->rect().contains(m->position().toPoint())) {
      cmd_fullscreen_Click();
    }
  }
  // The event goes on to the base filter in both cases, so the label still receives it.
  return QWidget::eventFilter(watched, e);
}

void PlayerWindow::resizeEvent(QResizeEvent* e) {
  // The base handling runs first, so width() and height() already hold the new size when
  // flash_size reads them.
  QWidget::resizeEvent(e);
  Form_Resize();
}

}  // namespace brightloom
