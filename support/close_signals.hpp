#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace brightloom {

// SIGTERM, SIGHUP and SIGINT (a logout, `kill`, a closed terminal, Ctrl+C) end the program as a
// close without questions: the handler only wakes the event loop, which runs close and then
// ends the program by the same signal, with the status that signal gives. A second signal
// while closing ends it at once. One instance at a time; the destructor gives the signals their
// default action back.
class CloseOnSignals : public QObject {
  Q_OBJECT

 public:
  explicit CloseOnSignals(std::function<void()> close, QObject* parent = nullptr);
  ~CloseOnSignals() override;
  CloseOnSignals(const CloseOnSignals&) = delete;
  CloseOnSignals& operator=(const CloseOnSignals&) = delete;

 private:
  void on_signal();

  std::function<void()> close_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace brightloom
