#pragma once

#include <functional>
#include <string>

#include "player/package.hpp"
#include "player/player_window.hpp"
#include "support/settings.hpp"

namespace brightloom {

// The player program's one window: opens the package of the command line or "default.yrk",
// plays its main movie full screen and leaves full screen on Esc.
class frmPlayer : public PlayerWindow {
  Q_OBJECT

 public:
  static constexpr int kFlashTop = -120;

  // args: the command line after the program's name, as Args returns it.
  frmPlayer(std::string args, PackagePasswords passwords, QWidget* parent = nullptr);
  ~frmPlayer() override;

  std::string Args() const { return args_; }

  void Form_Load();
  void Form_Activate();
  void Form_Unload();

  // Ends the program at once, without the unload step; tests replace it.
  std::function<void()> end_program;

  PlayerPackage package;  // package_folder, zip_error_count

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void open_package(const std::string& path);

  std::string args_;
  int activations_ = 0;
};

}  // namespace brightloom
