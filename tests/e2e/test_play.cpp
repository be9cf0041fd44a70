#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/package_maker.hpp"
#include "common/temp_dir.hpp"
#include "e2e/small_creative.hpp"
#include "e2e/x_session.hpp"
#include "support/paths.hpp"
#include "support/settings.hpp"
#include "tools/swf_writer.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace brightloom::testing {
namespace {

const char* kFullScreen = "window titlebar=0 state=maximized panel=hidden";
const char* kNormal = "window titlebar=1 state=normal panel=shown";
const char* kTitle = "Brightloom Duzezeda Player --- ";

// The real `play` on a private X server with a window manager, telling the test what it does
// through its report file.
class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XSession::get();
    ASSERT_EQ(make_small_package(work.path()), "");
    package_path = (work / "creative.qmf").string();
  }

  void start(const std::vector<std::string>& args, const std::string& cwd = {}) {
    std::vector<std::string> argv = {play_program()};
    argv.insert(argv.end(), args.begin(), args.end());
    play = std::make_unique<Child>(
        argv,
        std::vector<std::string>{"TMPDIR=" + temp.str(),
                                 "BRIGHTLOOM_REPORT_FILE=" + (work / "report.txt").string(),
                                 "QT_QPA_PLATFORM="},
        cwd);
  }

  std::vector<std::string> report() const {
    std::vector<std::string> lines;
    std::string text = read_file(work / "report.txt");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      if (end == std::string::npos) break;
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // Waits for line to appear in the report after the first `after` lines; its index or -1.
  int wait_line(const std::string& line, std::size_t after = 0) {
    int index = -1;
    wait_until([&] {
      const auto lines = report();
      for (std::size_t i = after; i < lines.size(); ++i) {
        if (lines[i] == line) {
          index = static_cast<int>(i);
          return true;
        }
      }
      return !play->running();
    });
    return index;
  }

  int wait_prefix(const std::string& prefix, std::size_t after) {
    int index = -1;
    wait_until([&] {
      const auto lines = report();
      for (std::size_t i = after; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) == 0) {
          index = static_cast<int>(i);
          return true;
        }
      }
      return !play->running();
    });
    return index;
  }

  // Answers the message box the player shows from its load step; the player then ends, its
  // window never shown.
  void answer_box_and_expect_end() {
    unsigned long box = 0;
    ASSERT_TRUE(wait_until([&] { return (box = find_window(play->pid(), "Brightloom Player")); }));
    ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", std::to_string(box)}), 0);
    ASSERT_EQ(run({"xdotool", "key", "Return"}), 0);
    int code = -1;
    ASSERT_TRUE(play->wait_exit(20s, code));
    EXPECT_EQ(code, 0);
    for (const std::string& line : report()) {
      EXPECT_EQ(line.rfind("activated", 0), std::string::npos);
    }
  }

  unsigned long player_window() {
    unsigned long w = 0;
    wait_until([&] { return (w = find_window(play->pid(), kTitle)) != 0; });
    return w;
  }

  // What the window manager shows: no title bar and the whole screen, or a titled window.
  static bool shown_full_screen(unsigned long w) {
    const XWindowInfo i = window_info(w);
    return i.viewable && i.maximized && i.frame_top == 0 && i.x == 0 && i.y == 0 &&
           i.width == XSession::kScreenWidth && i.height == XSession::kScreenHeight;
  }
  static bool shown_normal(unsigned long w) {
    const XWindowInfo i = window_info(w);
    return i.viewable && !i.maximized && i.frame_top > 0 && i.width < XSession::kScreenWidth;
  }

  void close_and_expect_clean_exit(unsigned long w) {
    request_close(w);
    int code = -1;
    ASSERT_TRUE(play->wait_exit(20s, code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(temp.path() / "crypt_sys2"));
  }

  TempDir temp;  // the player's temp path
  TempDir work;  // creative, package, report
  std::string package_path;
  std::unique_ptr<Child> play;
};

TEST_F(PlayTest, PlaysTheMovieFullScreenAndClosingRemovesItsFolders) {
  start({package_path});
  ASSERT_GE(wait_line("parsed 320 240 12.5 10"), 0) << ::testing::PrintToString(report());
  ASSERT_GE(wait_line(kFullScreen), 0) << ::testing::PrintToString(report());
  const unsigned long w = player_window();
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(wait_until([&] { return shown_full_screen(w); }))
      << window_info(w).width << "x" << window_info(w).height;

  // One work folder holds the unpacked creative, without the inner archive.
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(temp.path() / "crypt_sys2")) folders.push_back(e);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].filename().string().front(), ' ');
  EXPECT_TRUE(fs::is_regular_file(folders[0] / "movie.swf"));
  EXPECT_FALSE(fs::exists(folders[0] / "tmpfile.zip"));

  close_and_expect_clean_exit(w);
}

TEST_F(PlayTest, EscInAnotherProgramRestoresAndOnlyTheButtonGoesBackToFullScreen) {
  start({package_path});
  ASSERT_GE(wait_line(kFullScreen), 0) << ::testing::PrintToString(report());
  const unsigned long w = player_window();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(wait_until([&] { return shown_full_screen(w) && active_window() == w; }));

  // Another program takes the focus; Esc goes to it, and the player still hears it.
  Child other({"xmessage", "-title", "another program", "another program"});
  unsigned long other_window = 0;
  ASSERT_TRUE(wait_until([&] { return (other_window = find_window(0, "another program")) != 0; }));
  std::size_t seen = report().size();
  ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", std::to_string(other_window)}), 0);
  ASSERT_TRUE(wait_until([&] { return active_window() == other_window; }));
  ASSERT_GE(wait_line("deactivated", seen), 0) << ::testing::PrintToString(report());
  seen = report().size();
  ASSERT_EQ(run({"xdotool", "key", "Escape"}), 0);
  ASSERT_GE(wait_line(kNormal, seen), 0) << ::testing::PrintToString(report());
  EXPECT_TRUE(wait_until([&] { return shown_normal(w); }));
  EXPECT_EQ(active_window(), other_window);

  // Back to the player: it stays a normal window.
  seen = report().size();
  ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", std::to_string(w)}), 0);
  ASSERT_GE(wait_prefix("activated ", seen), 0) << ::testing::PrintToString(report());
  std::this_thread::sleep_for(500ms);  // time for a switch, were there one
  const auto after_activation = report();
  EXPECT_EQ(
      std::count_if(after_activation.begin() + static_cast<long>(seen), after_activation.end(),
                    [](const std::string& l) { return l.rfind("window ", 0) == 0; }),
      0)
      << ::testing::PrintToString(after_activation);
  EXPECT_TRUE(shown_normal(w));

  // The button, at Left 120 twips in the panel at the top of the client area.
  seen = report().size();
  ASSERT_EQ(run({"xdotool", "mousemove", "--window", std::to_string(w), "50", "15", "click", "1"}),
            0);
  ASSERT_GE(wait_line(kFullScreen, seen), 0) << ::testing::PrintToString(report());
  EXPECT_TRUE(wait_until([&] { return shown_full_screen(w); }));

  close_and_expect_clean_exit(w);
}

TEST_F(PlayTest, WithoutArgumentOrDefaultFileItSaysSoAndEnds) {
  const fs::path empty = work / "empty";
  fs::create_directories(empty);
  start({}, empty.string());
  ASSERT_GE(wait_line("message Default file or command line arguments not found"), 0)
      << ::testing::PrintToString(report());
  answer_box_and_expect_end();
  // Ended within the load step: the window was never shown, the base folder stays.
  EXPECT_TRUE(fs::is_directory(temp.path() / "crypt_sys2"));
}

// `play` copied without the settings file beside it, and none of the user's: it says so, names
// where it looked, and ends without unpacking anything.
TEST_F(PlayTest, WithoutASettingsFileItNamesWhereItLookedAndEnds) {
  const fs::path alone = work / "alone";
  fs::create_directories(alone);
  fs::copy_file(play_program(), alone / "play");
  const fs::path config = work / "config";
  play = std::make_unique<Child>(
      std::vector<std::string>{(alone / "play").string(), package_path},
      std::vector<std::string>{"TMPDIR=" + temp.str(),
                               "BRIGHTLOOM_REPORT_FILE=" + (work / "report.txt").string(),
                               "QT_QPA_PLATFORM=", "XDG_CONFIG_HOME=" + config.string()});
  ASSERT_GE(wait_prefix("message No settings file gives the package password", 0), 0)
      << ::testing::PrintToString(report());
  const std::string said = read_file(work / "report.txt");
  EXPECT_NE(said.find((alone / "brightloom.conf").string()), std::string::npos) << said;
  EXPECT_NE(said.find((config / "brightloom" / "brightloom.conf").string()), std::string::npos)
      << said;
  EXPECT_EQ(said.find("Decryption failed"), std::string::npos) << said;
  answer_box_and_expect_end();
  EXPECT_FALSE(fs::exists(temp.path() / "crypt_sys2"));
}

TEST_F(PlayTest, OpensDefaultYrkOfTheCurrentFolder) {
  const fs::path folder = work / "published";
  fs::create_directories(folder);
  ASSERT_EQ(make_package(work / "creative", (folder / "default.yrk").string(),
                         load_package_passwords().published),
            "");
  start({}, folder.string());
  ASSERT_GE(wait_line("parsed 320 240 12.5 10"), 0) << ::testing::PrintToString(report());
  const unsigned long w = player_window();
  ASSERT_NE(w, 0u);
  close_and_expect_clean_exit(w);
}

TEST_F(PlayTest, FullScreenMovieCoversTheWholeScreen) {
  // A stage as tall for its width as the control is in full screen, in one colour, so that
  // every row of the screen shows it.
  SwfSpec spec;
  spec.width = XSession::kScreenWidth;
  spec.height = XSession::kScreenHeight + 8;
  spec.background = {0x20, 0xa0, 0x60};
  spec.fill = spec.background;
  const fs::path creative = work / "green";
  write_file(creative / "config.xml", "<creative><main_swf>movie.swf</main_swf></creative>");
  write_file(creative / "movie.swf", make_swf(spec));
  const std::string package = (work / "green.qmf").string();
  ASSERT_EQ(make_package(creative, package, load_package_passwords().editable), "");

  start({package});
  ASSERT_GE(wait_line(kFullScreen), 0) << ::testing::PrintToString(report());
  const unsigned long w = player_window();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(wait_until([&] { return shown_full_screen(w); }));
  auto green = [](std::uint32_t p) {
    const int r = static_cast<int>(p >> 16 & 0xff), g = static_cast<int>(p >> 8 & 0xff),
              b = static_cast<int>(p & 0xff);
    return std::abs(r - 0x20) + std::abs(g - 0xa0) + std::abs(b - 0x60) < 24;
  };
  auto all_green = [&](int y) {
    const auto row = screen_row(y);
    return !row.empty() && std::all_of(row.begin(), row.end(), green);
  };
  const bool painted = wait_until([&] { return all_green(XSession::kScreenHeight / 2); });
  ASSERT_TRUE(painted) << ::testing::PrintToString(report());
  for (int y : {0, XSession::kScreenHeight - 8, XSession::kScreenHeight - 1}) {
    EXPECT_TRUE(all_green(y)) << "row " << y;
  }
  close_and_expect_clean_exit(w);
}

}  // namespace
}  // namespace brightloom::testing
