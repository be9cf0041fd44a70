/*
 * Tests the key=value settings files. Files read in order overwrite only the keys they set, and a
 * missing file changes nothing. The user's file under the XDG config folder overrides the one
 * shipped beside the program. The writer refuses any value the reader could not give back
 * unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/scoped_env.hpp"
#include "common/temp_dir.hpp"
#include "support/paths.hpp"
#include "support/settings.hpp"

namespace brightloom {
namespace {

// Blanks around keys and values are trimmed. Comments, unknown keys and lines without "=" are
// skipped.
TEST(Settings, LaterFilesOverrideEarlierOnesKeyByKey) {
  TempDir tmp;
  write_file(tmp / "shipped.conf", "# comment\neditable_password = aaa\npublished_password=bbb\n");
  write_file(tmp / "user.conf", "  published_password =  ccc  \nunknown = x\nno equals sign\n");
  PackagePasswords p;
  read_settings_file((tmp / "shipped.conf").string(), p);
  read_settings_file((tmp / "user.conf").string(), p);
  read_settings_file((tmp / "missing.conf").string(), p);
  EXPECT_EQ(p.editable, "aaa");
  EXPECT_EQ(p.published, "ccc");
}

// Only the lengths of the shipped values are pinned here.
TEST(Settings, ShippedFileHoldsBothPasswords) {
  PackagePasswords p;
  read_settings_file(BRIGHTLOOM_SOURCE_DIR "/support/brightloom.conf", p);
  EXPECT_EQ(p.editable.size(), 20u);
  EXPECT_EQ(p.published.size(), 25u);
}

// The switch starts on. "on" and "yes" turn it on, while "OFF", "off", "0" and "false" turn it
// off, whatever the letter case. Any other value leaves the current state: "0" then "maybe" stays
// off.
TEST(Settings, FlashWebGlIsOnUnlessAFileTurnsItOff) {
  TempDir tmp;
  struct Case {
    const char* shipped;
    const char* user;
    bool webgl;
  };
  const Case cases[] = {
      {"", "", true},
      {"flash_webgl = on\n", "flash_webgl = OFF\n", false},
      {"flash_webgl = off\n", "flash_webgl=yes\n", true},
      {"flash_webgl = 0\n", "flash_webgl = maybe\n", false},  // an unknown value changes nothing
      {"flash_webgl = false\n", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shipped) + " / " + c.user);
    write_file(tmp / "shipped.conf", c.shipped);
    write_file(tmp / "user.conf", c.user);
    FlashSettings settings;
    read_settings_file((tmp / "shipped.conf").string(), settings);
    read_settings_file((tmp / "user.conf").string(), settings);
    EXPECT_EQ(settings.webgl, c.webgl);
  }
  FlashSettings shipped;
  shipped.webgl = false;
  // Starting from off and ending on shows that the shipped file sets the switch on explicitly.
  read_settings_file(BRIGHTLOOM_SOURCE_DIR "/support/brightloom.conf", shipped);
  EXPECT_TRUE(shipped.webgl);
}

TEST(Settings, MissingPasswordsNameTheKeysAndEveryFileLookedFor) {
  testing::ScopedEnv config_home("XDG_CONFIG_HOME", "/cfg");
  // The shipped file beside the program is read first and the user's file second, so the user's
  // values win.
  const auto files = settings_files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], program_folder() + "/brightloom.conf");
  EXPECT_EQ(files[1], "/cfg/brightloom/brightloom.conf");
  // The keys are joined by ", " inside parentheses, and every file path looked at is named.
  const std::string one = missing_passwords_text({"published_password"});
  const std::string both = missing_passwords_text({"editable_password", "published_password"});
  EXPECT_NE(one.find("(published_password)"), std::string::npos) << one;
  EXPECT_NE(both.find("(editable_password, published_password)"), std::string::npos) << both;
  for (const std::string& text : {one, both}) {
    for (const std::string& file : files) EXPECT_NE(text.find(file), std::string::npos) << text;
  }
}

TEST(Settings, WhatTheWriterWritesTheReaderReadsBack) {
  TempDir tmp;
  const std::string file = (tmp / "brightloom.conf").string();
  const PackagePasswords cases[] = {
      {"5d8e17bc6400fa92c3e1", "236293627227945OriabjfNin"},
      {"", "only the published one"},
      {"with = and # inside", "inner  blanks\tand tab"},
  };
  for (const PackagePasswords& written : cases) {
    SCOPED_TRACE(written.editable + "|" + written.published);
    // An empty error code, which tests false, means the write succeeded.
    ASSERT_FALSE(write_settings_file(file, written));
    // Over values that an empty one must not clear: an empty password is not written.
    PackagePasswords read{"before", "before"};
    read_settings_file(file, read);
    EXPECT_EQ(read.editable, written.editable.empty() ? "before" : written.editable);
    EXPECT_EQ(read.published, written.published);
  }
  // Passwords: a new file is the user's alone.
  struct stat st {};
  // The file is created with owner-only read and write rights.
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // What the reader would give back otherwise is refused, and the file stays as it was.
  const std::string before = testing::read_file(file);
  // Leading or trailing blanks and line breaks would be trimmed or split by the reader, so the
  // writer rejects them with invalid_argument.
  for (const char* value : {" leading", "trailing\t", "two\nlines", "carriage\rreturn"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(write_settings_file(file, {value, "fine"}), std::errc::invalid_argument);
    EXPECT_EQ(testing::read_file(file), before);
  }
}

TEST(Settings, TheUsersOwnFileOverridesTheShippedOne) {
  TempDir tmp;
  PackagePasswords shipped;
  read_settings_file(program_folder() + "/" + kSettingsFileName, shipped);
  // The test needs the shipped settings file copied beside its own program.
  ASSERT_EQ(shipped.editable.size(), 20u) << "no settings file beside the test program";

  testing::ScopedEnv config_home("XDG_CONFIG_HOME", tmp.str());
  // No file of the user's: the shipped values.
  EXPECT_EQ(load_package_passwords().published, shipped.published);
  std::filesystem::create_directories(tmp / "brightloom");
  // The empty editable password is not written, so the shipped one still applies after loading.
  ASSERT_FALSE(write_settings_file(user_settings_file(), {"", "the user's own"}));
  EXPECT_EQ(user_settings_file(), (tmp / "brightloom" / "brightloom.conf").string());
  const PackagePasswords loaded = load_package_passwords();
  EXPECT_EQ(loaded.published, "the user's own");
  EXPECT_EQ(loaded.editable, shipped.editable);
}

// The user file is under XDG_CONFIG_HOME when it is set, else under HOME/.config.
TEST(Settings, UserFileFollowsXdgConfigHome) {
  testing::ScopedEnv config_home("XDG_CONFIG_HOME", "/cfg");
  testing::ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(user_settings_file(), "/cfg/brightloom/brightloom.conf");
  config_home.set(std::nullopt);
  EXPECT_EQ(user_settings_file(), "/home/u/.config/brightloom/brightloom.conf");
}

}  // namespace
}  // namespace brightloom
