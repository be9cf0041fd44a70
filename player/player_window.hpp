#pragma once

#include <QLabel>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/esc/esc_poll.hpp"
#include "support/cls_style.hpp"

namespace brightloom {

class FlashView;

// What the player window and the studio's preview window share: the Flash control, the
// full-screen button on its panel, the Esc poll, the resizing and the main-movie lookup.
// Geometry is designed in twips, 15 to a pixel.
class PlayerWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDesignWidth = 11835;  // client area
  static constexpr int kDesignHeight = 9225;

  // flash: the control's place and design size in twips. message_title: the title of the
  // window's own messages.
  PlayerWindow(const QRect& flash, std::string message_title, QWidget* parent = nullptr);
  ~PlayerWindow() override;

  void load_swf(const std::string& swf_folder);
  void cmd_fullscreen_Click();
  void Timer1_Timer();
  void Form_Resize();

  std::string temp_path;
  std::unique_ptr<clsStyle> form_style;
  EscPoll esc_poll;

  QTimer* Timer1 = nullptr;
  QWidget* Picture1 = nullptr;
  QLabel* cmd_fullscreen = nullptr;
  FlashView* ShockwaveFlash1 = nullptr;

 protected:
  // The control's size: the outer size, and never less than what reaches from its top to the
  // bottom of the client area, so that full screen is covered where no frame is drawn.
  QSize flash_size() const;
  // The last step of both load steps: the window's style object for the full-screen switch.
  void set_up_switch();
  void report_window() const;

  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::string message_title_;
};

}  // namespace brightloom
