#include "player/frm_player.hpp"

#include <QCloseEvent>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/asking.hpp"
#include "platform/asking_qt.hpp"
#include "platform/flash/flash_view.hpp"
#include "player/report.hpp"
#include "support/command_line.hpp"
#include "support/paths.hpp"
#include "support/settings.hpp"

namespace brightloom {

namespace {

constexpr const char* kProgramTitle = "Brightloom Player";

}  // namespace

// The control starts above the client area.
frmPlayer::frmPlayer(std::string args, PackagePasswords passwords, QWidget* parent)
    : PlayerWindow(QRect(0, kFlashTop, 8895, 1575), kProgramTitle, parent),
      package(std::move(passwords)),
      args_(std::move(args)) {
  end_program = [] {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  };
  setWindowTitle("Brightloom Duzezeda Player --- www.brightloom.example");
}

frmPlayer::~frmPlayer() = default;

void frmPlayer::Form_Load() {
  ShockwaveFlash1->resize(flash_size());
  ShockwaveFlash1->DisableLocalSecurity();
  ShockwaveFlash1->set_AllowFullScreen("True");

  temp_path = get_temp_path();
  const std::string base_folder = temp_path + kPlayerBaseFolder;
  const std::string cmd = Args();
  std::string path = kPublishedPackage;
  if (cmd.empty()) {
    // The current folder, not the program's: a shortcut elsewhere finds nothing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      make_private_folder(base_folder);
      asker().message("Default file or command line arguments not found", Buttons::kOk, Icon::kNone,
                      kProgramTitle);
      end_program();
      return;
    }
  } else {
    path = path_from_command_line(cmd);
  }
  // Never an empty password: without the settings nothing is unpacked at all.
  if (const std::string key = package.missing_password(path); !key.empty()) {
    asker().message(missing_passwords_text({key}), Buttons::kOk, Icon::kCritical, kProgramTitle);
    end_program();
    return;
  }

  // Work folders of players that crashed or were killed go first.
  remove_unheld_work_folders(base_folder);
  make_private_folder(base_folder);
  open_package(path);

  set_up_switch();
}

void frmPlayer::open_package(const std::string& path) {
  // The page and the Flash runtime load while the package is unpacked.
  ShockwaveFlash1->warm_up();
  bool opened = false;
  run_beside_event_loop([&] { opened = package.open_package(path, temp_path); });
  if (opened) load_swf(package.package_folder);
}

void frmPlayer::Form_Activate() {
  ++activations_;
  report("activated " + std::to_string(activations_));
  // Only the first activation, which follows the load step; coming back from another program
  // leaves the window as it is.
  if (activations_ == 1) cmd_fullscreen_Click();
}

void frmPlayer::Form_Unload() {
  // Other players may still be playing from the same base folder.
  package.work_folder.remove();
  remove_base_folder_unless_held(temp_path + kPlayerBaseFolder);
}

bool frmPlayer::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Form_Activate();
  if (e->type() == QEvent::WindowDeactivate) report("deactivated");
  return PlayerWindow::event(e);
}

void frmPlayer::closeEvent(QCloseEvent* e) {
  Form_Unload();
  PlayerWindow::closeEvent(e);
}

}  // namespace brightloom
