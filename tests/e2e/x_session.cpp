/*
 * Runs a private Xvfb server with openbox for one test process, and gives tests child processes
 * and X window queries. spawn forks and execs with the test's environment plus overrides; Child
 * adds polling and reaping, and run waits for the end. XSession::get builds the session on first
 * call: it starts Xvfb (up to ten tries), sets DISPLAY, starts openbox, waits for it to manage the
 * screen, and registers an atexit handler that stops both. The window helpers each open a
 * connection through open_display, read EWMH properties and close it on return, so the first
 * helper call also starts the session.
 */
#include "e2e/x_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

// After the standard headers: Xlib defines macros such as None and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// spawn copies the test's environment from here before applying the overrides.
extern char** environ;

#include "support/paths.hpp"

namespace fs = std::filesystem;

namespace brightloom::testing {

std::string play_program() {
#ifdef BRIGHTLOOM_PLAY
  return BRIGHTLOOM_PLAY;
#else
  return program_folder() + "/play";  // both land in the build's bin folder
#endif
}

std::string studio_program() {
#ifdef BRIGHTLOOM_STUDIO
  return BRIGHTLOOM_STUDIO;
#else
  return program_folder() + "/studio";
#endif
}

// done is called at least once, so a condition that already holds returns true without sleeping;
// after that it is polled every 20 ms.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

namespace {

// Names holding '/' are returned as they are. Otherwise the first executable PATH entry wins, for
// example "/a:/b" tries "/a/name" and then "/b/name". With no match the bare name comes back, and
// execve then fails in the child.
std::string find_in_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // Using <= lets a trailing ':' give an empty entry, which yields the bare name relative to the
  // working folder.
  while (start <= dirs.size()) {
    // find gives npos on the last entry; min clamps it to the end of the string.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return name;
}

// What a child gets besides its arguments and environment.
struct Fds {
  int fd3 = -1;                // becomes the child's fd 3
  bool quiet = false;          // stdout and stderr to /dev/null
  int death_signal = SIGKILL;  // sent to the child when the test process dies
};

// fork + exec with everything prepared before the fork; the child dies with the test.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd, Fds fds = {}) {
  // A std::map keeps one value per name, so an override replaces the inherited value, and the
  // child's environment comes out sorted by name.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::size_t eq = entry.find('=');
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const std::string& entry : env) {
    const std::size_t eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    const std::string value = entry.substr(eq + 1);
    // "NAME=" with nothing after it unsets NAME rather than setting it to empty.
    if (value.empty()) {
      vars.erase(name);
    } else {
      vars[name] = value;
    }
  }
  std::vector<std::string> env_entries;
  for (const auto& [name, value] : vars) env_entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp and argp point into env_entries and args, so those vectors must not change until execve.
  for (std::string& e : env_entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  const std::string program = find_in_path(args.at(0));
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  // The parent's pid is taken before the fork so the child can tell whether it was orphaned before
  // prctl took effect.
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  // The parent side returns here, including -1 when fork fails.
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, fds.death_signal);
  // If the parent died before PR_SET_PDEATHSIG was set, no death signal will ever arrive, so the
  // child gives up.
  if (::getppid() != parent) ::_exit(127);
  // Every failure in the child exits with 127, which run() then returns as the exit code.
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
  // dup2 drops close-on-exec; a descriptor that already is 3 loses it by hand.
  if (fds.fd3 >= 0 && fds.fd3 != 3) ::dup2(fds.fd3, 3);
  if (fds.fd3 == 3) ::fcntl(3, F_SETFD, 0);
  if (fds.quiet) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  ::execve(program.c_str(), argp.data(), envp.data());
  ::_exit(127);
}

}  // namespace

// Default Fds: output stays visible and the child gets SIGKILL when the test dies.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& cwd)
    : pid_(spawn(argv, env, cwd)) {}

// A child that running() has already reaped is not signalled, since its pid may belong to another
// process by then.
Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool Child::running() {
  if (reaped_ || pid_ <= 0) return false;
  // status_ is written only when the child has been reaped; later calls skip waitpid entirely.
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

// Returns false on timeout, with exit_code left at -1.
bool Child::wait_exit(std::chrono::milliseconds timeout, int& exit_code) {
  exit_code = -1;
  if (!wait_until([this] { return !running(); }, timeout)) return false;
  if (WIFEXITED(status_)) exit_code = WEXITSTATUS(status_);
  return true;
}

// Returns -1 when fork or waitpid fails or the command died by a signal.
int run(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv, {}, {});
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

namespace {

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr open_display() {
  // Calling XSession::get here starts the server on first use; a failed connection gives a null
  // pointer.
  return DisplayPtr(XOpenDisplay(XSession::get().display().c_str()));
}

// Asks for up to 1024 32-bit items; on failure, a type mismatch or a format other than 32, the
// result is empty.
std::vector<unsigned long> long_property(Display* d, Window w, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib returns format-32 data as an array of long, so it is read as unsigned long here.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    out.assign(values, values + count);
  }
  if (data) XFree(data);
  return out;
}

std::string window_name(Display* d, Window w) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after,
                         &data) == Success &&
      data) {
    name.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  if (name.empty()) {
    char* plain = nullptr;
    // Falls back to WM_NAME when _NET_WM_NAME is missing or empty.
    if (XFetchName(d, w, &plain) && plain) name = plain;
    if (plain) XFree(plain);
  }
  return name;
}

}  // namespace

// If the constructor throws, the static stays unbuilt and the next call tries again.
XSession& XSession::get() {
  static XSession session;
  return session;
}

namespace {

// Kept at file scope because the atexit handler is captureless and cannot reach the session
// object.
pid_t xvfb = -1;
pid_t openbox = -1;

// The process at the other end of an X connection.
pid_t server_pid(Display* d) {
  // SO_PEERCRED on the connection's Unix socket gives the pid of the server process.
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(ConnectionNumber(d), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return -1;
  }
  return credentials.pid;
}

// One Xvfb with a display number of its own, or -1; one whose number leads to another process
// is stopped. -noreset: without it the server resets when its last client leaves, and a client
// connecting meanwhile is refused.
pid_t start_xvfb(std::string& display) {
  int pipe_fds[2];
  // O_CLOEXEC keeps the pipe out of other children; spawn clears the flag only on the copy placed
  // at fd 3.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = spawn(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      {}, {}, Fds{.fd3 = pipe_fds[1], .quiet = true, .death_signal = SIGTERM});
  ::close(pipe_fds[1]);
  std::string number;
  char c;
  while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n' && c != '\0') number += c;
  ::close(pipe_fds[0]);
  // An empty number means Xvfb wrote nothing before closing the pipe, so no connection is tried.
  DisplayPtr d(number.empty() ? nullptr : XOpenDisplay((":" + number).c_str()));
  // The number may reach some other server still holding that display socket, so the peer pid must
  // be the Xvfb just spawned.
  const bool ours = pid > 0 && d && server_pid(d.get()) == pid;
  d.reset();
  if (ours) {
    display = ":" + number;
    return pid;
  }
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  return -1;
}

}  // namespace

XSession::XSession() {
  // display_ is set only by a successful attempt.
  for (int attempt = 0; attempt < 10 && xvfb < 0; ++attempt) xvfb = start_xvfb(display_);
  if (xvfb < 0) throw std::runtime_error("Xvfb did not start");
  ::setenv("DISPLAY", display_.c_str(), 1);

  // Checked here because a failed exec would only appear as exit 127 in the child.
  if (::access(find_in_path("openbox").c_str(), X_OK) != 0) {
    throw std::runtime_error("openbox is missing: scripts/setup installs it");
  }
  openbox = spawn({"openbox", "--sm-disable"}, {}, {}, Fds{.quiet = true});
  // SIGTERM lets Xvfb remove its socket, so that a later server can take the number.
  std::atexit([] {
    ::kill(openbox, SIGTERM);
    ::kill(xvfb, SIGTERM);
    ::waitpid(openbox, nullptr, 0);
    ::waitpid(xvfb, nullptr, 0);
  });
  // Uses display_ directly, not open_display, because that calls get() while this object is still
  // being built.
  const bool managed = wait_until([this] {
    DisplayPtr d(XOpenDisplay(display_.c_str()));
    return d && !long_property(d.get(), DefaultRootWindow(d.get()), "_NET_SUPPORTING_WM_CHECK",
                               XA_WINDOW)
                     .empty();
  });
  if (!managed) throw std::runtime_error("openbox did not start on " + display_);
}

// A pid of 0 skips the pid check, and an empty prefix matches every name. The first viewable match
// in _NET_CLIENT_LIST order is returned.
unsigned long find_window(pid_t pid, const std::string& name_prefix) {
  DisplayPtr d = open_display();
  if (!d) return 0;
  for (const unsigned long w :
       long_property(d.get(), DefaultRootWindow(d.get()), "_NET_CLIENT_LIST", XA_WINDOW)) {
    const auto pids = long_property(d.get(), w, "_NET_WM_PID", XA_CARDINAL);
    if (pid > 0 && (pids.empty() || pids[0] != static_cast<unsigned long>(pid))) continue;
    if (window_name(d.get(), w).rfind(name_prefix, 0) != 0) continue;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d.get(), w, &attributes) && attributes.map_state == IsViewable) {
      return w;
    }
  }
  return 0;
}

XWindowInfo window_info(unsigned long window) {
  XWindowInfo info;
  info.id = window;
  DisplayPtr d = open_display();
  XWindowAttributes attributes;
  // A window that cannot be queried leaves every field but id at its default.
  if (!d || !XGetWindowAttributes(d.get(), window, &attributes)) return info;
  Window child;
  // Translating (0,0) to the root gives the client area's top-left corner on screen.
  XTranslateCoordinates(d.get(), window, DefaultRootWindow(d.get()), 0, 0, &info.x, &info.y,
                        &child);
  info.width = attributes.width;
  info.height = attributes.height;
  info.viewable = attributes.map_state == IsViewable;
  const Atom vert = XInternAtom(d.get(), "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horz = XInternAtom(d.get(), "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  int found = 0;
  for (const unsigned long a : long_property(d.get(), window, "_NET_WM_STATE", XA_ATOM)) {
    if (a == vert || a == horz) ++found;
  }
  info.maximized = found == 2;
  const auto extents = long_property(d.get(), window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  // _NET_FRAME_EXTENTS is left, right, top, bottom, so index 2 is the top; frame_top stays -1 when
  // the property is missing.
  if (extents.size() == 4) info.frame_top = static_cast<int>(extents[2]);
  return info;
}

unsigned long active_window() {
  DisplayPtr d = open_display();
  if (!d) return 0;
  const auto active =
      long_property(d.get(), DefaultRootWindow(d.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return active.empty() ? 0 : active[0];
}

void request_close(unsigned long window) {
  DisplayPtr d = open_display();
  if (!d) return;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d.get(), window, False, NoEventMask, &event);
  // XSync waits until the server has handled the event before the connection closes.
  XSync(d.get(), False);
}

}  // namespace brightloom::testing

namespace brightloom::testing {

// The result holds height * 1280 values, with pixel (x, y + row) at row * 1280 + x. For y=10 and
// height=2 there are 2560 values, and (5, 11) is at 1285.
std::vector<std::uint32_t> screen_rows(int y, int height) {
  std::vector<std::uint32_t> pixels;
  DisplayPtr d = open_display();
  if (!d) return pixels;
  XImage* image = XGetImage(d.get(), DefaultRootWindow(d.get()), 0, y, XSession::kScreenWidth,
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < XSession::kScreenWidth; ++x) {
      const unsigned long p = XGetPixel(image, x, row);
      // Xvfb's 24-bit visual keeps red, green and blue in that order.
      pixels.push_back(
          static_cast<std::uint32_t>(p & (image->red_mask | image->green_mask | image->blue_mask)));
    }
  }
  XDestroyImage(image);
  return pixels;
}

// One row is 1280 values.
std::vector<std::uint32_t> screen_row(int y) {
  return screen_rows(y, 1);
}

}  // namespace brightloom::testing
