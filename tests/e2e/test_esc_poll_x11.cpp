/*
 * Checks, on the test X display, that EscPoll reports Escape presses made anywhere on the display
 * while another program holds the focus. Each test builds one shared Qt application, has the
 * fixture start an xmessage window and give it the focus, and then drives the keyboard with
 * xdotool between calls to escape_pressed. A press and release between two queries is reported
 * once by the next query, a held key by every query, and other keys never.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/qt_app.hpp"
#include "e2e/x_session.hpp"
#include "platform/esc/esc_poll.hpp"

namespace brightloom::testing {
namespace {

QApplication& x11_app() {
  // The setup lambda brings up the shared X session and selects the xcb platform through
  // QT_QPA_PLATFORM.
  return qt_app([] {
    XSession::get();
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  });
}

// The poll of a program that has no window at all, while another program has the focus.
class X11EscPollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x11_app();
    // The xmessage window is matched by its title from any process, since pid 0 is passed.
    other = std::make_unique<Child>(
        std::vector<std::string>{"xmessage", "-title", "another program", "another program"});
    ASSERT_TRUE(
        wait_until([&] { return (other_window = find_window(0, "another program")) != 0; }));
    // With the focus on xmessage, keys typed by xdotool reach that program, not this one.
    ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", std::to_string(other_window)}), 0);
  }

  std::unique_ptr<Child> other;
  unsigned long other_window = 0;
};

TEST_F(X11EscPollTest, SeesKeysOfTheWholeDisplayLatchedUntilTheNextQuery) {
  EscPoll poll;
  ASSERT_TRUE(poll.sees_other_programs());
  struct Step {
    std::vector<std::string> keys;  // xdotool arguments; empty: nothing happens
    std::vector<bool> answers;      // of consecutive queries afterwards
  };
  // Example: pressing Escape three times before one query gives true once, then false, because the
  // latch holds a single press.
  const Step steps[] = {
      {{}, {false}},
      {{"key", "Escape"}, {true, false}},  // pressed and released between two queries
      {{"key", "a"}, {false}},
      {{"keydown", "Escape"}, {true, true, true}},  // held: every query
      {{"keyup", "Escape"}, {false}},
      {{"key", "Escape", "Escape", "Escape"}, {true, false}},
  };
  for (const Step& s : steps) {
    if (!s.keys.empty()) {
      std::vector<std::string> command = {"xdotool"};
      command.insert(command.end(), s.keys.begin(), s.keys.end());
      ASSERT_EQ(run(command), 0);
    }
    for (std::size_t i = 0; i < s.answers.size(); ++i) {
      EXPECT_EQ(poll.escape_pressed(), s.answers[i])
          << ::testing::PrintToString(s.keys) << " query " << i;
    }
  }
  // The polling must never take the focus from the other program.
  EXPECT_EQ(active_window(), other_window);
}

TEST_F(X11EscPollTest, NoQuickPressIsMissed) {
  EscPoll poll;
  ASSERT_TRUE(poll.sees_other_programs());
  int seen = 0;
  constexpr int kPresses = 30;
  for (int i = 0; i < kPresses; ++i) {
    // A zero delay makes each press and release nearly instant, so only a latch can report it to
    // the query that follows.
    ASSERT_EQ(run({"xdotool", "key", "--delay", "0", "Escape"}), 0);
    if (poll.escape_pressed()) ++seen;
  }
  EXPECT_EQ(seen, kPresses);
}

}  // namespace
}  // namespace brightloom::testing
