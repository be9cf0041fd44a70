/*
 * Checks run_beside_event_loop: the work runs off the GUI thread while the event loop keeps
 * delivering events, each question it asks through asker() is shown on the GUI thread in the order
 * asked, and an exception thrown by the work is rethrown to the caller. A ScriptedAsker subclass
 * installed with ScopedAsker notes each question's thread, then hands it to the base class, whose
 * texts() and messages the test reads back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/qt_app.hpp"
#include "platform/asking_qt.hpp"

namespace brightloom {
namespace {

// Records each question with the thread it was asked on and answers Yes.
class ThreadNotingAsker : public ScriptedAsker {
 public:
  // One entry per question, in the order asked: true when show_message ran on the application's
  // main thread.
  std::vector<bool> on_gui_thread;

 protected:
  // Answers Yes whatever the buttons are, so both the Yes/No question and the Ok question read
  // back as kYes.
  Answer show_message(const Message& m) override {
    on_gui_thread.push_back(QThread::currentThread() == qApp->thread());
    ScriptedAsker::show_message(m);
    return Answer::kYes;
  }
};

TEST(RunBesideEventLoop, EventsGoOnWhileTheWorkAsksOnTheGuiThreadInOrder) {
  testing::qt_app();
  ThreadNotingAsker recorder;
  recorder.set_program_title("Program");
  ScopedAsker scoped(recorder);

  std::atomic<bool> timer_fired = false;
  // Queued on the event loop; it can only fire while the work waits below if the loop keeps
  // running beside the work.
  QTimer::singleShot(0, [&] { timer_fired = true; });
  bool work_on_gui_thread = true;
  std::vector<Answer> answers;
  run_beside_event_loop([&] {
    work_on_gui_thread = QThread::currentThread() == qApp->thread();
    // The event loop must run while the work does: it waits here for the timer.
    for (int i = 0; i < 5000 && !timer_fired; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    answers.push_back(asker().message("first", Buttons::kYesNo));
    answers.push_back(asker().message("second", Buttons::kOk, Icon::kExclamation, "Title"));
  });

  EXPECT_FALSE(work_on_gui_thread);
  EXPECT_TRUE(timer_fired);
  EXPECT_EQ(answers, (std::vector<Answer>{Answer::kYes, Answer::kYes}));
  EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(recorder.on_gui_thread, (std::vector<bool>{true, true}));
  ASSERT_EQ(recorder.messages.size(), 2u);
  // The first message was given no title, so it takes the program title set on the recorder.
  EXPECT_EQ(recorder.messages[0].title, "Program");
  EXPECT_EQ(recorder.messages[1].title, "Title");
  EXPECT_EQ(recorder.messages[1].icon, Icon::kExclamation);
  EXPECT_EQ(&asker(), &recorder);  // restored
}

TEST(RunBesideEventLoop, AFailureOfTheWorkReachesTheCaller) {
  testing::qt_app();
  EXPECT_THROW(run_beside_event_loop([] { throw std::runtime_error("no"); }), std::runtime_error);
}

}  // namespace
}  // namespace brightloom
