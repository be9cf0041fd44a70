/*
 * Tests the path helpers: the file name after either kind of separator, the temp folder from
 * TMPDIR, per-user folders from a variable or the home folder, and stripping quotes from a
 * command-line path.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "common/scoped_env.hpp"
#include "support/command_line.hpp"
#include "support/paths.hpp"

namespace brightloom {
namespace {

// The name is what follows the last "/" or "\". A separator at the very start does not split, so
// "\abc" and "/abc" come back whole, while "abc\" gives an empty name.
TEST(FileNameOfPath, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\work\\pic.png", "pic.png"},
      {"resource/pic.png", "pic.png"},
      {"a/b\\c", "c"},
      {"a\\b/c", "c"},
      {"abc", "abc"},
      {"abc\\", ""},
      {"\\abc", "\\abc"},
      {"\\a\\b", "b"},
      {"/abc", "/abc"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(file_name_of_path(in), out) << in;
}

// TMPDIR with or without a trailing "/" gives exactly one. Unset, the result is still non-empty
// and ends in "/".
TEST(GetTempPath, EndsWithSeparatorAndFollowsTmpdir) {
  testing::ScopedEnv tmpdir("TMPDIR", "/some/where");
  EXPECT_EQ(get_temp_path(), "/some/where/");
  tmpdir.set("/some/where/");
  EXPECT_EQ(get_temp_path(), "/some/where/");
  tmpdir.set(std::nullopt);
  const auto t = get_temp_path();
  EXPECT_FALSE(t.empty());
  EXPECT_EQ(t.back(), '/');
  EXPECT_EQ(t.find('\0'), std::string::npos);
}

// One rule for every per-user folder: the variable when it names an absolute path, else the
// place below the home folder; a home that is no absolute path is the account's.
TEST(XdgFolder, VariableThenHomeThenTheAccountsHome) {
  // The account's home from the password database is the fallback whenever HOME is unset or not
  // absolute.
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  const std::string account = pw->pw_dir;
  struct Case {
    std::optional<std::string> variable;
    std::optional<std::string> home;
    const char* below_home;
    std::string folder;
  };
  // A null below_home means no default, so the result is empty unless the variable holds an
  // absolute path.
  const Case cases[] = {
      {"/cfg", "/home/u", ".config", "/cfg"},
      {"relative/cfg", "/home/u", ".config", "/home/u/.config"},
      {"", "/home/u", ".local/share", "/home/u/.local/share"},
      {std::nullopt, "/home/u", ".config", "/home/u/.config"},
      {std::nullopt, "relative/home", ".config", account + "/.config"},
      {std::nullopt, std::nullopt, ".config", account + "/.config"},
      {"/run/user/7", "/home/u", nullptr, "/run/user/7"},
      {std::nullopt, "/home/u", nullptr, ""},  // no default of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable.value_or("(unset)") + ", HOME " + c.home.value_or("(unset)"));
    testing::ScopedEnv variable("BRIGHTLOOM_TEST_XDG", c.variable);
    testing::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(xdg_folder("BRIGHTLOOM_TEST_XDG", c.below_home), c.folder);
    EXPECT_EQ(home_folder(), c.home && c.home->front() == '/' ? *c.home : account);
  }
}

// Quotes are removed only when the text starts and ends with one and is at least two characters
// long. A lone quote stays, and only the outer pair of two quoted names is removed.
TEST(CommandLine, QuoteRule) {
  const std::pair<std::string, std::string> cases[] = {
      {"\"/home/me/My Files/show.qmf\"", "/home/me/My Files/show.qmf"},
      {"/home/me/show.qmf", "/home/me/show.qmf"},
      // A quote the shell left in a name is part of it.
      {"a\"b.qmf", "a\"b.qmf"},
      {"\"a.qmf", "\"a.qmf"},
      {"a.qmf\"", "a.qmf\""},
      {"\"a.qmf\" \"b.qmf\"", "a.qmf\" \"b.qmf"},
      {"\"\"", ""},
      {"\"", "\""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(path_from_command_line(in), out) << in;
}

}  // namespace
}  // namespace brightloom
