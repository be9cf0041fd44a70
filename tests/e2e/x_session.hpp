#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brightloom::testing {

// Polls done() until it holds or timeout passes.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A child process; killed (SIGKILL) and reaped by the destructor if still running.
class Child {
 public:
  // argv[0] is looked up in PATH. env: "NAME=value" entries set over the test's own
  // environment; "NAME=" alone removes NAME. cwd: "" keeps the test's folder.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
        const std::string& cwd = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Exit code once it has ended; -1 while it runs or when it died by a signal.
  bool wait_exit(std::chrono::milliseconds timeout, int& exit_code);
  // The signal that ended it; 0 while it runs or when it exited.
  int end_signal() const { return reaped_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// The `play` and `studio` programs under test.
std::string play_program();
std::string studio_program();

// Runs a command to its end; its exit code (-1 when it could not run).
int run(const std::vector<std::string>& argv);

// A private X server (Xvfb, 1280 x 1024) with a window manager (openbox), one per test process,
// so that keys pressed by one test never reach the programs of another. DISPLAY points at it.
class XSession {
 public:
  static XSession& get();
  const std::string& display() const { return display_; }

  static constexpr int kScreenWidth = 1280;
  static constexpr int kScreenHeight = 1024;

 private:
  XSession();
  std::string display_;
};

// What the window manager and the X server say about a top-level window.
struct XWindowInfo {
  unsigned long id = 0;
  int x = 0, y = 0, width = 0, height = 0;  // client area in root coordinates
  bool viewable = false;
  bool maximized = false;  // _NET_WM_STATE holds both maximized states
  int frame_top = -1;      // _NET_FRAME_EXTENTS: height of the title bar and border above
};

// The viewable top-level client window of process pid (any process for 0) whose name starts
// with name_prefix; 0 if none.
unsigned long find_window(pid_t pid, const std::string& name_prefix);
XWindowInfo window_info(unsigned long window);
// The window manager's active window.
unsigned long active_window();
// The screen's pixels in the height rows from y, row by row, as 0xRRGGBB; empty when the screen
// cannot be read.
std::vector<std::uint32_t> screen_rows(int y, int height);
std::vector<std::uint32_t> screen_row(int y);
// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
void request_close(unsigned long window);

}  // namespace brightloom::testing
