#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/scoped_env.hpp"
#include "common/temp_dir.hpp"
#include "platform/asking.hpp"
#include "studio/startup.hpp"
#include "support/associate_extension.hpp"

namespace fs = std::filesystem;
using brightloom::testing::ScopedEnv;
using brightloom::testing::TempDir;

namespace brightloom {
namespace {

class StartupStep : public ::testing::Test {
 protected:
  void SetUp() override {
    asker_.set_program_title("Brightloom Vantora");
    startup_file.clear();
  }
  void TearDown() override { startup_file.clear(); }

  TempDir tmp_;
  ScopedEnv data_home_{"XDG_DATA_HOME", (tmp_ / "data").string()};
  ScriptedAsker asker_;
  ScopedAsker scoped_{asker_};
};

TEST_F(StartupStep, CommandLineBecomesTheStartupFile) {
  struct Case {
    std::string args;
    std::string startup_file;
  };
  const Case cases[] = {
      {"", ""},
      {"/home/u/show.qmf", "/home/u/show.qmf"},
      {"/home/u/My Files/show.qmf", "/home/u/My Files/show.qmf"},
      {"\"/home/u/My Files/show.qmf\"", "/home/u/My Files/show.qmf"},
      {"ab\"cd", "b\"c"},  // a quote anywhere drops both ends
      {"\"/a.qmf\" \"/b.qmf\"", "/a.qmf\" \"/b.qmf"},
      {"\"\"", ""},
      {"\"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    startup_file.clear();
    take_command_line(c.args);
    EXPECT_EQ(startup_file, c.startup_file);
  }
}

TEST_F(StartupStep, SecondLockFailsWhileTheFirstHoldsIt) {
  const std::string file = (tmp_ / "studio.lock").string();
  auto first = std::make_unique<InstanceLock>(file);
  ASSERT_TRUE(first->try_lock());
  InstanceLock second(file);
  EXPECT_FALSE(second.try_lock());
  first.reset();
  EXPECT_TRUE(second.try_lock());
}

TEST_F(StartupStep, SecondInstanceShowsTheMessageAndDoesNothingElse) {
  const std::string file = (tmp_ / "studio.lock").string();
  InstanceLock running(file);
  ASSERT_TRUE(running.try_lock());

  InstanceLock second(file);
  EXPECT_FALSE(run_startup_step(second, "/opt/vantora/studio", "/home/u/show.qmf"));
  ASSERT_EQ(asker_.messages.size(), 1u);
  EXPECT_EQ(asker_.messages[0].text, "Vantora is Already running!");
  EXPECT_EQ(asker_.messages[0].title, "Brightloom Vantora");
  EXPECT_EQ(asker_.messages[0].buttons, Buttons::kOk);
  EXPECT_EQ(asker_.messages[0].icon, Icon::kNone);
  EXPECT_FALSE(fs::exists(tmp_ / "data"));
  EXPECT_EQ(startup_file, "");
}

TEST_F(StartupStep, ALockFileThatCannotBeCreatedIsReportedAsSuch) {
  const std::string file = (tmp_ / "no such folder" / "studio.lock").string();
  InstanceLock lock(file);
  EXPECT_FALSE(run_startup_step(lock, "/opt/vantora/studio", "/home/u/show.qmf"));
  ASSERT_EQ(asker_.messages.size(), 1u);
  EXPECT_NE(asker_.messages[0].text, "Vantora is Already running!");
  EXPECT_NE(asker_.messages[0].text.find(file), std::string::npos);
  EXPECT_NE(asker_.messages[0].text.find(std::strerror(ENOENT)), std::string::npos);
  EXPECT_EQ(asker_.messages[0].icon, Icon::kCritical);
  EXPECT_FALSE(fs::exists(tmp_ / "data"));
}

TEST_F(StartupStep, FirstInstanceRegistersAndTakesTheCommandLine) {
  InstanceLock lock((tmp_ / "studio.lock").string());
  EXPECT_TRUE(run_startup_step(lock, "/opt/vantora/studio", "\"/home/u/My Files/show.qmf\""));
  EXPECT_TRUE(asker_.messages.empty());
  EXPECT_EQ(registered_open_command(kEditableTypeName), "/opt/vantora/studio %f");
  EXPECT_EQ(startup_file, "/home/u/My Files/show.qmf");
}

TEST_F(StartupStep, LockLivesInTheRuntimeFolderElseInTheTempPath) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  ScopedEnv tmpdir("TMPDIR", tmp_.str());
  EXPECT_EQ(instance_lock_file(), "/run/user/1000/brightloom-studio.lock");
  runtime.set(std::nullopt);
  EXPECT_EQ(instance_lock_file(),
            tmp_.str() + "/brightloom-studio-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace
}  // namespace brightloom
