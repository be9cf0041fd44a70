/*
 * Tests clsStyle, which keeps a style and an extended-style bit set for a bound Qt widget and maps
 * them onto that widget's window flags. Each test binds a widget with set_Client, writes
 * properties, and checks the bits, the resulting flags, the window's state or the window menu that
 * pops up. The fixture makes the application once and a fresh 400x300 form for each test. TearDown
 * closes any popup still open so the next test starts without one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/qt_app.hpp"
#include "support/cls_style.hpp"

namespace brightloom {
namespace {

using testing::qt_app;

// Several rounds, because handling one event (showing, changing state, opening a popup) can post
// further events.
void process_events() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

class ClsStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_app();
    form = std::make_unique<QWidget>();
    form->resize(400, 300);
  }
  void TearDown() override {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    process_events();
  }

  std::unique_ptr<QWidget> form;
  clsStyle style;
};

// kCaption covers both the border bit and the dialog-frame bit, and hiding the title bar clears
// both and makes the window frameless.
TEST_F(ClsStyleTest, TitlebarFalseClearsBothCaptionBits) {
  style.set_Client(form.get());
  ASSERT_TRUE(style.Titlebar());
  EXPECT_EQ(style.style_bits() & clsStyle::kCaption, clsStyle::kCaption);

  style.set_Titlebar(false);
  EXPECT_FALSE(style.Titlebar());
  EXPECT_EQ(style.style_bits() & clsStyle::kCaption, 0);
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
}

// Setting either bit alone brings the title bar back and removes the frameless hint.
TEST_F(ClsStyleTest, EitherCaptionBitAloneReadsAsTitleBar) {
  for (const std::int32_t bit : {clsStyle::kBorder, clsStyle::kDlgFrame}) {
    style.set_Client(form.get());
    style.set_Titlebar(false);
    style.set_style_bit(bit, true);
    EXPECT_TRUE(style.Titlebar()) << std::hex << bit;
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::FramelessWindowHint)) << std::hex << bit;
  }
}

// The button bits survive hiding and showing the title bar: a cleared MinButton stays cleared,
// while MaxButton and ControlBox stay set.
TEST_F(ClsStyleTest, TitleBarComesBackWithItsButtons) {
  style.set_Client(form.get());
  style.set_MinButton(false);
  const std::int32_t before = style.style_bits();
  ASSERT_TRUE(before & clsStyle::kMaximizeBox);

  style.set_Titlebar(false);
  style.set_Titlebar(true);
  EXPECT_EQ(style.style_bits(), before);
  EXPECT_FALSE(style.MinButton());
  EXPECT_TRUE(style.MaxButton());
  EXPECT_TRUE(style.ControlBox());
}

// The player's switch: a visible window loses and regains its title bar and keeps its state.
TEST_F(ClsStyleTest, WritingFlagsKeepsAVisibleWindowShownInItsState) {
  style.set_Client(form.get());
  form->show();
  form->setWindowState(Qt::WindowMaximized);
  process_events();

  // Rewriting the flags of a shown widget must leave it visible and maximized.
  style.set_Titlebar(false);
  process_events();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->isMaximized());

  form->setWindowState(Qt::WindowNoState);
  style.set_Titlebar(true);
  style.set_Titlebar(true);  // again on a window that has one: still shown, still titled
  process_events();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isMaximized());
  EXPECT_TRUE(style.Titlebar());
}

// Each setter changes only its own bits, in its own set, and leaves the other set alone. The off,
// on, off sequence checks both directions, starting from the default bits.
TEST_F(ClsStyleTest, EachFramePropertyReadsBackWhatWasWrittenAndTouchesNothingElse) {
  struct Property {
    const char* name;
    std::function<void(clsStyle&, bool)> write;
    std::function<bool(const clsStyle&)> read;
    std::int32_t bits;
    bool extended;
  };
  const Property properties[] = {
      {"ControlBox", &clsStyle::set_ControlBox, &clsStyle::ControlBox, clsStyle::kSysMenu, false},
      {"MaxButton", &clsStyle::set_MaxButton, &clsStyle::MaxButton, clsStyle::kMaximizeBox, false},
      {"MinButton", &clsStyle::set_MinButton, &clsStyle::MinButton, clsStyle::kMinimizeBox, false},
      {"Sizable", &clsStyle::set_Sizable, &clsStyle::Sizable, clsStyle::kThickFrame, false},
      {"Titlebar", &clsStyle::set_Titlebar, &clsStyle::Titlebar, clsStyle::kCaption, false},
      {"ToolWindow", &clsStyle::set_ToolWindow, &clsStyle::ToolWindow, clsStyle::kExToolWindow,
       true},
      {"TopMost", &clsStyle::set_TopMost, &clsStyle::TopMost, clsStyle::kExTopMost, true},
      {"WhatsThisButton", &clsStyle::set_WhatsThisButton, &clsStyle::WhatsThisButton,
       clsStyle::kExContextHelp, true},
  };
  for (const Property& p : properties) {
    QWidget window;
    window.resize(300, 200);
    clsStyle s;
    s.set_Client(&window);
    for (const bool on : {false, true, false}) {
      const std::int32_t style = s.style_bits();
      const std::int32_t ex = s.ex_style_bits();
      p.write(s, on);
      EXPECT_EQ(p.read(s), on) << p.name << " := " << on;
      // A property's own bits are masked out of the comparison in the set it belongs to, and
      // nothing is masked in the other set.
      const std::int32_t own_style = p.extended ? 0 : p.bits;
      const std::int32_t own_ex = p.extended ? p.bits : 0;
      EXPECT_EQ(s.style_bits() & ~own_style, style & ~own_style) << p.name << " := " << on;
      EXPECT_EQ(s.ex_style_bits() & ~own_ex, ex & ~own_ex) << p.name << " := " << on;
    }
  }
}

// TopMost maps to WindowStaysOnTopHint and must survive rewrites of all the other flags.
TEST_F(ClsStyleTest, TopMostSurvivesEveryOtherWrite) {
  style.set_Client(form.get());
  EXPECT_FALSE(style.TopMost());
  style.set_TopMost(true);
  EXPECT_TRUE(style.TopMost());
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  style.set_Titlebar(false);
  style.set_MaxButton(false);
  style.set_ToolWindow(true);
  style.set_WhatsThisButton(true);
  style.set_Sizable(false);
  style.set_Titlebar(true);
  EXPECT_TRUE(style.TopMost());

  style.set_TopMost(false);
  EXPECT_FALSE(style.TopMost());
}

TEST_F(ClsStyleTest, WithoutClientHandleIsZeroAndEverythingReadsFalse) {
  form->show();
  style.set_Client(form.get());
  EXPECT_NE(style.hWnd(), 0u);
  // While bound to a shown widget, the handle is that widget's winId.
  EXPECT_EQ(style.hWnd(), form->winId());
  EXPECT_EQ(style.Client(), form.get());

  // Once unbound, the handle is 0, every read gives false, and writes and ShowSysMenu do nothing.
  style.set_Client(nullptr);
  EXPECT_EQ(style.hWnd(), 0u);
  EXPECT_EQ(style.Client(), nullptr);
  style.set_Titlebar(false);
  style.set_TopMost(true);
  style.ShowSysMenu(10, 10);
  EXPECT_FALSE(style.Titlebar());
  EXPECT_FALSE(style.TopMost());
  EXPECT_FALSE(style.ControlBox());
  EXPECT_FALSE(style.Sizable());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // The former client was left alone.
  EXPECT_FALSE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// The low value's 16 bits are masked, not sign-extended: (0, -1) gives 0x0000FFFF and (1, -32768)
// gives 0x00018000. A negative high value fills the upper half.
TEST_F(ClsStyleTest, MakeLongPutsHighAboveLowsSixteenBits) {
  struct Case {
    std::int16_t high, low;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {200, 100, 0x00C80064u},
      {0, -1, 0x0000FFFFu},
      {-1, 5, 0xFFFF0005u},
      {1, -32768, 0x00018000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(clsStyle::make_long(c.high, c.low)), c.expected)
        << c.high << ", " << c.low;
  }
}

TEST_F(ClsStyleTest, ShowSysMenuOpensTheWindowMenuAtThePoint) {
  form->show();
  style.set_Client(form.get());
  // The point is taken as the menu's position, so the popup lands exactly at (100, 200).
  style.ShowSysMenu(100, 200);
  process_events();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->pos(), QPoint(100, 200));
  QStringList items;
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator()) items << a->text();
  }
  EXPECT_EQ(items, QStringList({"Restore", "Move", "Minimize", "Maximize", "Close"}));
}

// A right-button release opens the menu at the cursor only when AutoSysMenu is on and a client is
// still bound. Unbinding stops the former widget's clicks from opening it, and a left click never
// does.
TEST_F(ClsStyleTest, RightReleaseOpensTheMenuOnlyWhenAskedAndBound) {
  struct Case {
    bool auto_sys_menu;
    bool unbind;
    bool menu_expected;
  };
  const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
  for (const Case& c : cases) {
    auto window = std::make_unique<QWidget>();
    window->resize(300, 200);
    window->show();
    clsStyle s;
    s.set_AutoSysMenu(c.auto_sys_menu);
    s.set_Client(window.get());
    if (c.unbind) s.set_Client(nullptr);
    // The cursor is placed so the popup's position can be compared with QCursor::pos.
    QCursor::setPos(150, 120);

    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(150, 120), button,
                        button, Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), QPointF(150, 120), button,
                          Qt::NoButton, Qt::NoModifier);
      // Press and release of each button are sent synchronously, left before right.
      QApplication::sendEvent(window.get(), &press);
      QApplication::sendEvent(window.get(), &release);
    }
    process_events();
    QWidget* popup = QApplication::activePopupWidget();
    EXPECT_EQ(popup != nullptr, c.menu_expected) << c.auto_sys_menu << c.unbind;
    if (popup) {
      EXPECT_EQ(popup->pos(), QCursor::pos());
      popup->close();
    }
    process_events();
  }
}

}  // namespace
}  // namespace brightloom
