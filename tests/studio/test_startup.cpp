/*
 * Checks the studio's startup step: how the raw command line becomes startup_file, how
 * InstanceLock keeps a second instance out across one or more lock files, which lock files come
 * from XDG_RUNTIME_DIR and TMPDIR, and what check_passwords reports. Each test runs in a fresh
 * temp folder with XDG_DATA_HOME pointed inside it and a ScriptedAsker installed. Every message
 * the code would show is therefore captured in asker_.messages, and a missing tmp_/data shows that
 * nothing was registered. startup_file is a shared global, so it is cleared before and after each
 * test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/scoped_env.hpp"
#include "common/temp_dir.hpp"
#include "platform/asking.hpp"
#include "studio/startup.hpp"
#include "support/associate_extension.hpp"

namespace fs = std::filesystem;
using brightloom::testing::ScopedEnv;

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
  // Members are built in declaration order and destroyed in reverse, so tmp_ exists before the
  // data path is taken from it, and scoped_ is built after asker_ and destroyed before it.
  ScopedEnv data_home_{"XDG_DATA_HOME", (tmp_ / "data").string()};
  ScriptedAsker asker_;
  ScopedAsker scoped_{asker_};
};

TEST_F(StartupStep, CommandLineBecomesTheStartupFile) {
  struct Case {
    std::string args;
    std::string startup_file;
  };
  // The whole line is one name, spaces included. Only a quote that opens the line together with
  // one that closes it is stripped, so two quoted names keep their inner quotes, and a line that
  // is a single quote stays as it is.
  const Case cases[] = {
      {"", ""},
      {"/home/u/show.qmf", "/home/u/show.qmf"},
      {"/home/u/My Files/show.qmf", "/home/u/My Files/show.qmf"},
      {"\"/home/u/My Files/show.qmf\"", "/home/u/My Files/show.qmf"},
      {"ab\"cd", "ab\"cd"},  // a quote within a name is the name's
      {"/home/u/say \"hi\".qmf", "/home/u/say \"hi\".qmf"},
      {"\"/a.qmf\" \"/b.qmf\"", "/a.qmf\" \"/b.qmf"},
      {"\"\"", ""},
      {"\"", "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Cleared for each case so that a name left by the case before cannot make the empty-line case
    // pass.
    startup_file.clear();
    take_command_line(c.args);
    EXPECT_EQ(startup_file, c.startup_file);
  }
}

TEST_F(StartupStep, SecondLockFailsWhileTheFirstHoldsIt) {
  const std::string file = (tmp_ / "studio.lock").string();
  // Held through a unique_ptr so the first lock can be destroyed mid-test; the second try_lock
  // then succeeds on the same object, showing that a refused attempt can be retried and that
  // destruction releases the lock.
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
  // false tells the caller to stop: exactly one message is shown, no data folder appears (nothing
  // registered) and the command line is never taken into startup_file.
  EXPECT_FALSE(run_startup_step(second, "/opt/vantora/studio", "/home/u/show.qmf"));
  ASSERT_EQ(asker_.messages.size(), 1u);
  EXPECT_EQ(asker_.messages[0].text, "Vantora is Already running!");
  EXPECT_EQ(asker_.messages[0].title, "Brightloom Vantora");
  EXPECT_EQ(asker_.messages[0].buttons, Buttons::kOk);
  EXPECT_EQ(asker_.messages[0].icon, Icon::kNone);
  EXPECT_FALSE(fs::exists(tmp_ / "data"));
  EXPECT_EQ(startup_file, "");
}

TEST_F(StartupStep, WithNoLockAnywhereItSaysWhereAndWhy) {
  const std::string first = (tmp_ / "no such folder" / "studio.lock").string();
  const std::string second = (tmp_ / "a file" / "studio.lock").string();
  testing::write_file(tmp_ / "a file", "x");
  // The first path fails because its folder does not exist (ENOENT), the second because its parent
  // is a regular file (ENOTDIR); with every candidate failing, the message must quote each path
  // with its own strerror text.
  InstanceLock lock(std::vector<std::string>{first, second});
  EXPECT_FALSE(run_startup_step(lock, "/opt/vantora/studio", "/home/u/show.qmf"));
  ASSERT_EQ(asker_.messages.size(), 1u);
  const std::string& text = asker_.messages[0].text;
  EXPECT_NE(text, "Vantora is Already running!");
  EXPECT_NE(text.find("\"" + first + "\": " + std::strerror(ENOENT)), std::string::npos) << text;
  EXPECT_NE(text.find("\"" + second + "\": " + std::strerror(ENOTDIR)), std::string::npos) << text;
  EXPECT_EQ(asker_.messages[0].icon, Icon::kCritical);
  EXPECT_FALSE(fs::exists(tmp_ / "data"));
}

// As after su: the runtime folder is named but is not this user's to write.
TEST_F(StartupStep, AnUnusableRuntimeFolderFallsBackToTheTempPath) {
  ScopedEnv tmpdir("TMPDIR", (tmp_ / "temp").string());
  fs::create_directories(tmp_ / "temp");
  // Both a missing folder and a regular file are tried as the runtime folder. The runtime path is
  // still listed first, and the lock must be taken through the per-uid temp file alone.
  for (const std::string& runtime : {(tmp_ / "gone").string(), (tmp_ / "a file").string()}) {
    SCOPED_TRACE(runtime);
    testing::write_file(tmp_ / "a file", "x");
    ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime);
    const auto files = instance_lock_files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], runtime + "/brightloom-studio.lock");
    EXPECT_EQ(files[1], (tmp_ / "temp").string() + "/brightloom-studio-" +
                            std::to_string(::getuid()) + ".lock");

    InstanceLock first(files);
    EXPECT_TRUE(run_startup_step(first, "/opt/vantora/studio", ""));
    EXPECT_TRUE(asker_.messages.empty());
    EXPECT_TRUE(fs::exists(files[1]));
    // A second instance meets the first in the temp path, whether or not its runtime folder
    // works.
    ScopedEnv usable("XDG_RUNTIME_DIR", (tmp_ / "temp").string());
    // With XDG_RUNTIME_DIR now the temp folder, this list is temp/brightloom-studio.lock, which
    // the first instance never took, then the per-uid file; the refusal therefore comes from the
    // shared per-uid file.
    InstanceLock second(instance_lock_files());
    EXPECT_FALSE(run_startup_step(second, "/opt/vantora/studio", ""));
    EXPECT_EQ(asker_.texts(), std::vector<std::string>{"Vantora is Already running!"});
    // Cleared so the next runtime value starts with no messages; first and second go out of scope
    // at the end of each round, releasing their locks.
    asker_.messages.clear();
  }
}

TEST_F(StartupStep, WithoutThePasswordsItSaysWhichFilesItLookedFor) {
  ScopedEnv config_home("XDG_CONFIG_HOME", (tmp_ / "config").string());
  struct Case {
    PackagePasswords passwords;
    bool editor;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {{"", ""}, true, {"editable_password", "published_password"}},
      {{"e", ""}, true, {"published_password"}},
      {{"", "p"}, false, {"editable_password"}},
      {{"e", ""}, false, {}},  // the converter only writes editable packages
      {{"e", "p"}, true, {}},
  };
  for (const Case& c : cases) {
    asker_.messages.clear();
    // check_passwords returns true exactly when nothing is missing; without the editor, only the
    // editable password is checked.
    EXPECT_EQ(check_passwords(c.passwords, c.editor), c.missing.empty());
    if (c.missing.empty()) {
      EXPECT_TRUE(asker_.messages.empty());
      continue;
    }
    ASSERT_EQ(asker_.messages.size(), 1u);
    EXPECT_EQ(asker_.messages[0].text, missing_passwords_text(c.missing));
    EXPECT_EQ(asker_.messages[0].icon, Icon::kCritical);
    // The message also names the settings file it looked for, under
    // XDG_CONFIG_HOME/brightloom/brightloom.conf.
    EXPECT_NE(
        asker_.messages[0].text.find((tmp_ / "config" / "brightloom" / "brightloom.conf").string()),
        std::string::npos);
  }
}

TEST_F(StartupStep, FirstInstanceRegistersAndTakesTheCommandLine) {
  InstanceLock lock((tmp_ / "studio.lock").string());
  // The quoted name loses its enclosing quotes as in take_command_line, and the open command is
  // the program path followed by %f.
  EXPECT_TRUE(run_startup_step(lock, "/opt/vantora/studio", "\"/home/u/My Files/show.qmf\""));
  EXPECT_TRUE(asker_.messages.empty());
  EXPECT_EQ(registered_open_command(kEditableTypeName), "/opt/vantora/studio %f");
  EXPECT_EQ(startup_file, "/home/u/My Files/show.qmf");
}

TEST_F(StartupStep, LockLivesInTheRuntimeFolderAndInTheTempPath) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  ScopedEnv tmpdir("TMPDIR", tmp_.str());
  const std::string temp_lock =
      tmp_.str() + "/brightloom-studio-" + std::to_string(::getuid()) + ".lock";
  EXPECT_EQ(instance_lock_files(),
            (std::vector<std::string>{"/run/user/1000/brightloom-studio.lock", temp_lock}));
  // Unsetting XDG_RUNTIME_DIR drops the runtime entry and leaves only the temp file, whose uid
  // suffix gives each user a distinct file in a shared temp folder.
  runtime.set(std::nullopt);
  EXPECT_EQ(instance_lock_files(), std::vector<std::string>{temp_lock});
}

}  // namespace
}  // namespace brightloom
