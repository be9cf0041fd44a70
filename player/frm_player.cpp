#include "player/frm_player.hpp"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/asking.hpp"
#include "platform/flash/flash_view.hpp"
#include "player/main_swf.hpp"
#include "player/report.hpp"
#include "support/command_line.hpp"
#include "support/paths.hpp"
#include "support/twips.hpp"

// Outside any namespace, as Qt's resource initializers are.
static void init_art_resources() {
  Q_INIT_RESOURCE(art);
}

namespace brightloom {

namespace {

constexpr const char* kProgramTitle = "Brightloom Player";

const char* state_name(Qt::WindowStates state) {
  if (state & Qt::WindowMinimized) return "minimized";
  if (state & Qt::WindowFullScreen) return "fullscreen";
  if (state & Qt::WindowMaximized) return "maximized";
  return "normal";
}

}  // namespace

frmPlayer::frmPlayer(std::string args, PackagePasswords passwords, QWidget* parent)
    : QWidget(parent), package(std::move(passwords)), args_(std::move(args)) {
  init_art_resources();
  end_program = [] {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  };

  setWindowTitle("Brightloom Duzezeda Player --- www.brightloom.example");
  resize(twips_to_pixels(kDesignWidth), twips_to_pixels(kDesignHeight));

  // Not in a layout: it starts above the client area and follows the outer size, from the load
  // step on; until then it has its design size.
  ShockwaveFlash1 = new FlashView(this);
  ShockwaveFlash1->setGeometry(0, twips_to_pixels(kFlashTop), twips_to_pixels(8895),
                               twips_to_pixels(1575));

  Picture1 = new QWidget(this);
  Picture1->setAutoFillBackground(true);
  Picture1->setGeometry(0, 0, twips_to_pixels(30000), twips_to_pixels(495));
  cmd_fullscreen = new QLabel(Picture1);
  cmd_fullscreen->setGeometry(twips_to_pixels(120), 0, twips_to_pixels(1500), twips_to_pixels(525));
  cmd_fullscreen->setPixmap(QPixmap(":/art/fullscreen.png"));
  cmd_fullscreen->installEventFilter(this);
  Picture1->raise();  // over the movie

  Timer1 = new QTimer(this);
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, &frmPlayer::Timer1_Timer);
  Timer1->start();
}

frmPlayer::~frmPlayer() = default;

void frmPlayer::Form_Load() {
  ShockwaveFlash1->resize(flash_size());
  ShockwaveFlash1->DisableLocalSecurity();
  ShockwaveFlash1->set_AllowFullScreen("True");

  temp_path = get_temp_path();
  make_private_folder(temp_path + kPlayerBaseFolder);

  const std::string cmd = Args();
  if (cmd.empty()) {
    // The current folder, not the program's: a shortcut elsewhere finds nothing.
    std::error_code ec;
    if (std::filesystem::is_regular_file("default.yrk", ec)) {
      open_package("default.yrk");
    } else {
      asker().message("Default file or command line arguments not found", Buttons::kOk, Icon::kNone,
                      kProgramTitle);
      end_program();
      return;
    }
  } else {
    open_package(path_from_command_line(cmd));
  }

  form_style = std::make_unique<clsStyle>();
  form_style->set_Client(this);
  // An Esc that closed one of the opening's messages is no request to leave full screen.
  esc_poll.escape_pressed();
}

void frmPlayer::open_package(const std::string& path) {
  if (package.open_package(path, temp_path)) load_swf(package.package_folder);
}

void frmPlayer::load_swf(const std::string& swf_folder) {
  const MainSwf found = find_main_swf(swf_folder);
  switch (found.status) {
    case MainSwf::kNoConfig:
      break;
    case MainSwf::kOutsidePackage:
      break;  // as for a movie that is missing: nothing plays, nothing is said
    case MainSwf::kNoMainSwf:
      asker().message("Error in XML parsing for main_swf", Buttons::kOk, Icon::kNone,
                      kProgramTitle);
      break;
    case MainSwf::kFound:
      ShockwaveFlash1->set_Movie(QString::fromStdString(found.movie));
      break;
  }
}

void frmPlayer::Form_Activate() {
  ++activations_;
  report("activated " + std::to_string(activations_));
  // Only the first activation, which follows the load step; coming back from another program
  // leaves the window as it is.
  if (activations_ == 1) cmd_fullscreen_Click();
}

void frmPlayer::cmd_fullscreen_Click() {
  if (form_style) form_style->set_Titlebar(false);
  setWindowState(Qt::WindowMaximized);
  Picture1->hide();
  report_window();
}

void frmPlayer::Timer1_Timer() {
  // Always read, so that presses made before the switch exists are dropped, not kept.
  if (!esc_poll.escape_pressed() || !form_style) return;
  const bool was_normal =
      form_style->Titlebar() && windowState() == Qt::WindowNoState && Picture1->isVisibleTo(this);
  form_style->set_Titlebar(true);
  setWindowState(Qt::WindowNoState);
  Picture1->show();
  if (!was_normal) report_window();
}

void frmPlayer::Form_Resize() {
  ShockwaveFlash1->resize(flash_size());
}

QSize frmPlayer::flash_size() const {
  // The outer size reaches past the client area only while there is a frame; without one (full
  // screen) the control, which starts above the client area, must still reach its bottom.
  const QSize outer = frameGeometry().size();
  return {std::max(outer.width(), width()),
          std::max(outer.height(), height() - ShockwaveFlash1->y())};
}

void frmPlayer::Form_Unload() {
  delete_folder(temp_path + kPlayerBaseFolder);
}

void frmPlayer::report_window() const {
  report(std::string("window titlebar=") + (form_style && form_style->Titlebar() ? "1" : "0") +
         " state=" + state_name(windowState()) +
         " panel=" + (Picture1->isVisibleTo(this) ? "shown" : "hidden"));
}

bool frmPlayer::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Form_Activate();
  if (e->type() == QEvent::WindowDeactivate) report("deactivated");
  return QWidget::event(e);
}

bool frmPlayer::eventFilter(QObject* watched, QEvent* e) {
  if (watched == cmd_fullscreen && e->type() == QEvent::MouseButtonRelease) {
    const auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() == Qt::LeftButton && cmd_fullscreen->rect().contains(m->position().toPoint())) {
      cmd_fullscreen_Click();
    }
  }
  return QWidget::eventFilter(watched, e);
}

void frmPlayer::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Form_Resize();
}

void frmPlayer::closeEvent(QCloseEvent* e) {
  Form_Unload();
  QWidget::closeEvent(e);
}

}  // namespace brightloom
