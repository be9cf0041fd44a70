#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "e2e/small_creative.hpp"
#include "e2e/x_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace brightloom::testing {
namespace {

struct Ending {
  bool studio;  // else play
  int signal;
};

std::string case_name(const ::testing::TestParamInfo<Ending>& info) {
  const char* signal = info.param.signal == SIGTERM  ? "Term"
                       : info.param.signal == SIGINT ? "Int"
                                                     : "Hup";
  return std::string(info.param.studio ? "Studio" : "Play") + "By" + signal;
}

// The unpacked creatives below temp: the work folders holding a config.xml.
int work_folders(const fs::path& temp) {
  int count = 0;
  for (const char* base : {"crypt_sys", "crypt_sys2"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(temp / base, ec)) {
      if (fs::exists(e.path() / "config.xml")) ++count;
    }
  }
  return count;
}

// A program ended by the desktop session or a terminal, while it shows a creative, removes the
// creative it unpacked and ends by that signal, at once.
class EndBySignal : public ::testing::TestWithParam<Ending> {};

TEST_P(EndBySignal, RemovesItsWorkFolderAndEndsByTheSignal) {
  XSession::get();
  TempDir temp;
  TempDir work;
  ASSERT_EQ(make_small_package(work.path()), "");
  const std::string package = (work / "creative.qmf").string();

  const bool studio = GetParam().studio;
  const std::string report = (work / "report.txt").string();
  Child program({studio ? studio_program() : play_program(), package},
                {"TMPDIR=" + temp.str(), "BRIGHTLOOM_REPORT_FILE=" + report,
                 "XDG_RUNTIME_DIR=", "XDG_DATA_HOME=" + (temp / "data").string(),
                 "XDG_CONFIG_HOME=" + (temp / "config").string(), "QT_QPA_PLATFORM="});
  const char* title = studio ? "Brightloom Vantora" : "Brightloom Duzezeda Player";
  ASSERT_TRUE(wait_until([&] { return find_window(program.pid(), title) != 0; }, 60s));
  // The player once its movie plays; the studio opens its package before it shows a window.
  if (!studio) {
    ASSERT_TRUE(
        wait_until([&] { return read_file(report).find("parsed ") != std::string::npos; }, 60s));
  }
  ASSERT_EQ(work_folders(temp.path()), 1);

  ASSERT_EQ(::kill(program.pid(), GetParam().signal), 0);
  int code = 0;
  ASSERT_TRUE(program.wait_exit(5s, code)) << "still running 5 s after the signal";
  EXPECT_EQ(program.end_signal(), GetParam().signal);
  EXPECT_EQ(work_folders(temp.path()), 0);
  EXPECT_FALSE(fs::exists(temp / (studio ? "crypt_sys" : "crypt_sys2")));
}

INSTANTIATE_TEST_SUITE_P(Programs, EndBySignal,
                         ::testing::Values(Ending{false, SIGTERM}, Ending{true, SIGTERM},
                                           Ending{true, SIGINT}, Ending{false, SIGHUP}),
                         case_name);

}  // namespace
}  // namespace brightloom::testing
