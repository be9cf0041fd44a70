/*
 * Turns SIGTERM, SIGHUP and SIGINT into a call on the GUI thread through a self-pipe. The handler
 * only records the signal number and writes one byte to wake_pipe. A QSocketNotifier on the pipe's
 * read end then runs on_signal in the event loop, which calls close and ends the program by the
 * same signal. The pipe and the received flag are file-level globals, so one instance at a time.
 */
#include "support/close_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <utility>

namespace brightloom {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler, read on the GUI thread.
int wake_pipe[2] = {-1, -1};
volatile std::sig_atomic_t received = 0;

void default_action(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

extern "C" void on_close_signal(int signal_number) {
  // The check and the store below cannot be split by another of the three signals, because the
  // handler's mask blocks all of them while it runs.
  if (received != 0) {
    // Closing already: this one ends the program now.
    default_action(signal_number);
    ::raise(signal_number);
    return;
  }
  received = signal_number;
  // write can change errno, and the interrupted code may be reading errno at that moment.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

CloseOnSignals::CloseOnSignals(std::function<void()> close, QObject* parent)
    : QObject(parent), close_(std::move(close)) {
  // A nonblocking pipe means the handler's write can never block. If the pipe cannot be made, no
  // handler is installed.
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CloseOnSignals::on_signal);
  struct sigaction action {};
  action.sa_handler = on_close_signal;
  sigemptyset(&action.sa_mask);
  for (const int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (const int s : kSignals) ::sigaction(s, &action, nullptr);
}

// Default actions come back before the pipe closes, so no handler can write to a closed
// descriptor.
CloseOnSignals::~CloseOnSignals() {
  for (const int s : kSignals) default_action(s);
  delete notifier_;
  for (int& fd : wake_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  received = 0;
}

void CloseOnSignals::on_signal() {
  char drained[16];
  // All bytes are drained so the notifier does not fire again for the same signal.
  while (::read(wake_pipe[0], drained, sizeof drained) > 0) {
  }
  const int signal_number = received;
  if (signal_number == 0) return;
  if (close_) close_();
  // Ended by the signal itself, as without a handler: the parent sees which one.
  default_action(signal_number);
  // The signal is unblocked so that raise delivers it at once, even if this thread has it blocked.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
}

}  // namespace brightloom
