/*
 * Checks that saving and publishing run their work off the GUI thread while the window's event
 * loop keeps turning. The test wraps editor.core.run_long so that each piece of work first records
 * which thread it is on. It then waits for a zero-delay timer queued on the GUI thread, which can
 * only fire if that thread is still handling events. Only after that does the work itself run.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "studio/frm_editor.hpp"
#include "studio_test_support.hpp"

namespace fs = std::filesystem;
using brightloom::testing::StudioTest;

namespace brightloom {
namespace {

// Saving and publishing pack beside the event loop: the window goes on handling its events
// meanwhile, and the messages still come in order, on the window's thread.
class LongWork : public StudioTest {};

TEST_F(LongWork, SavingAndPublishingPackWhileTheWindowGoesOn) {
  frm_editor editor(passwords_);
  editor.Show();
  editor.open_duzezeda(sample_package().string());
  ASSERT_TRUE(asker_.messages.empty());

  std::vector<bool> on_gui_thread;
  std::vector<bool> events_meanwhile;
  // The editor's own runner is kept by value so the wrapper can still pass the work on to it.
  const auto runner = editor.core.run_long;
  editor.core.run_long = [&](const std::function<void()>& work) {
    std::atomic<bool> ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    runner([&] {
      on_gui_thread.push_back(QThread::currentThread() == qApp->thread());
      // Waits at most 5000 sleeps of one millisecond, about five seconds; if the loop stayed
      // blocked, ticked is still false and false is recorded.
      for (int i = 0; i < 5000 && !ticked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      events_meanwhile.push_back(ticked);
      work();
    });
  };

  EXPECT_TRUE(editor.save_duzezeda());
  asker_.files = {(tmp_ / "published.zip").string()};
  editor.publish_duzezeda();
  EXPECT_EQ(asker_.texts(), (std::vector<std::string>{"Saved!", "Saved!"}));
  EXPECT_EQ(on_gui_thread, (std::vector<bool>{false, false}));
  EXPECT_EQ(events_meanwhile, (std::vector<bool>{true, true}));
  EXPECT_TRUE(fs::exists(tmp_ / "published.zip"));
}

}  // namespace
}  // namespace brightloom
