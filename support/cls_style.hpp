#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>

namespace brightloom {

// Changes the frame of one top-level window at run time. The Win32 style words are kept as the
// interface: every read derives them from the window's Qt flags and size limits, every write
// turns them back into flags, so the window itself is the only state.
//
//   WS_CAPTION      title bar (Qt::WindowTitleHint); both bits clear: Qt::FramelessWindowHint
//   WS_SYSMENU      Qt::WindowSystemMenuHint with the close button
//   WS_MINIMIZEBOX  Qt::WindowMinimizeButtonHint, WS_MAXIMIZEBOX Qt::WindowMaximizeButtonHint
//   WS_THICKFRAME   resizable; without it the window keeps a fixed size
//   WS_EX_TOOLWINDOW Qt::Tool, WS_EX_TOPMOST Qt::WindowStaysOnTopHint,
//   WS_EX_CONTEXTHELP Qt::WindowContextHelpButtonHint
//
// Writes change the frame in place, as Win32 does: the window stays shown, keeps its state and
// its focus.
class clsStyle : public QObject {
  Q_OBJECT

 public:
  static constexpr std::int32_t kCaption = 0xC00000;
  static constexpr std::int32_t kBorder = 0x800000;
  static constexpr std::int32_t kDlgFrame = 0x400000;
  static constexpr std::int32_t kSysMenu = 0x80000;
  static constexpr std::int32_t kThickFrame = 0x40000;
  static constexpr std::int32_t kMinimizeBox = 0x20000;
  static constexpr std::int32_t kMaximizeBox = 0x10000;
  static constexpr std::int32_t kExToolWindow = 0x80;
  static constexpr std::int32_t kExTopMost = 0x8;
  static constexpr std::int32_t kExContextHelp = 0x400;

  clsStyle() = default;
  ~clsStyle() override;

  void set_AutoDrag(bool on) { auto_drag_ = on; }
  bool AutoDrag() const { return auto_drag_; }
  void set_AutoSysMenu(bool on) { auto_sys_menu_ = on; }
  bool AutoSysMenu() const { return auto_sys_menu_; }

  // Binds to a top-level window (nullptr unbinds). Its handle is taken now, and its mouse
  // presses and releases reach this object from now on.
  void set_Client(QWidget* form);
  QWidget* Client() const { return mClient; }

  void set_ControlBox(bool on) { set_style_bit(kSysMenu, on); }
  bool ControlBox() const { return (style_bits() & kSysMenu) != 0; }
  void set_MaxButton(bool on) { set_style_bit(kMaximizeBox, on); }
  bool MaxButton() const { return (style_bits() & kMaximizeBox) != 0; }
  void set_MinButton(bool on) { set_style_bit(kMinimizeBox, on); }
  bool MinButton() const { return (style_bits() & kMinimizeBox) != 0; }
  void set_Sizable(bool on) { set_style_bit(kThickFrame, on); }
  bool Sizable() const { return (style_bits() & kThickFrame) != 0; }
  void set_Titlebar(bool on) { set_style_bit(kCaption, on); }
  bool Titlebar() const { return (style_bits() & kCaption) != 0; }
  void set_ToolWindow(bool on) { set_ex_style_bit(kExToolWindow, on); }
  bool ToolWindow() const { return (ex_style_bits() & kExToolWindow) != 0; }
  void set_TopMost(bool on);
  bool TopMost() const { return (ex_style_bits() & kExTopMost) != 0; }
  void set_WhatsThisButton(bool on) { set_ex_style_bit(kExContextHelp, on); }
  bool WhatsThisButton() const { return (ex_style_bits() & kExContextHelp) != 0; }

  // The client's native window id when Client was set; 0 without a client.
  WId hWnd() const { return handle_; }

  void pRedraw();
  // Pops up the window menu at a point in screen coordinates, each within 16 bits.
  void ShowSysMenu(std::int32_t x, std::int32_t y);

  // Mouse events of the client; button 1 is left, 2 right; only the button is read.
  void mClient_MouseDown(int button, int shift, double x, double y);
  void mClient_MouseUp(int button, int shift, double x, double y);

  // high in the upper 16 bits, low's 16 bits below.
  static std::int32_t make_long(std::int16_t high, std::int16_t low);

  // The style words as the window shows them now (0 without a client), and their writers.
  std::int32_t style_bits() const;
  std::int32_t ex_style_bits() const;
  void set_style_bit(std::int32_t bits, bool on);
  void set_ex_style_bit(std::int32_t bits, bool on);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply(std::int32_t style, std::int32_t ex_style);
  void send_sys_command(std::int32_t lparam);

  WId handle_ = 0;
  bool auto_sys_menu_ = false;
  bool auto_drag_ = false;
  QPointer<QWidget> mClient;
};

}  // namespace brightloom
