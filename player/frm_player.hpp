#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/esc/esc_poll.hpp"
#include "player/package.hpp"
#include "support/cls_style.hpp"
#include "support/settings.hpp"

namespace brightloom {

class FlashView;

// The player program's one window: opens the package of the command line or "default.yrk",
// plays its main movie full screen and leaves full screen on Esc. Geometry is designed in twips,
// 15 to a pixel.
class frmPlayer : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDesignWidth = 11835;  // client area
  static constexpr int kDesignHeight = 9225;
  static constexpr int kFlashTop = -120;

  // args: the command line after the program's name, as Args returns it.
  frmPlayer(std::string args, PackagePasswords passwords, QWidget* parent = nullptr);
  ~frmPlayer() override;

  std::string Args() const { return args_; }

  void Form_Load();
  void load_swf(const std::string& swf_folder);
  void Form_Activate();
  void cmd_fullscreen_Click();
  void Timer1_Timer();
  void Form_Resize();
  void Form_Unload();

  // Ends the program at once, without the unload step; tests replace it.
  std::function<void()> end_program;

  std::string temp_path;
  PlayerPackage package;  // package_folder, zip_error_count
  std::unique_ptr<clsStyle> form_style;
  EscPoll esc_poll;

  QTimer* Timer1 = nullptr;
  QWidget* Picture1 = nullptr;
  QLabel* cmd_fullscreen = nullptr;
  FlashView* ShockwaveFlash1 = nullptr;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void open_package(const std::string& path);
  void report_window() const;
  QSize flash_size() const;

  std::string args_;
  int activations_ = 0;
};

}  // namespace brightloom
