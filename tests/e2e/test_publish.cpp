/*
 * Publishes the sample creative from the editor core, unpacks the archive with unzip, and checks
 * that the shipped play program is executable and stripped of its debug information. That play is
 * then started in the unpacked folder with no arguments and no user settings, so it must find the
 * package and its password from the archive alone. The test passes once the report file shows a
 * parsed line. elf_sections reads only the section header table and its string table.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/package_maker.hpp"
#include "common/scoped_env.hpp"
#include "common/temp_dir.hpp"
#include "e2e/x_session.hpp"
#include "platform/asking.hpp"
#include "studio/editor_core.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace brightloom::testing {
namespace {

// The section names of a 64-bit little-endian ELF program.
std::vector<std::string> elf_sections(const std::string& elf) {
  // Reads bytes little-endian from at; bytes past the end of the text count as zero rather than
  // failing.
  auto number = [&](std::size_t at, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes && at + i < elf.size(); ++i) {
      v |= std::uint64_t{static_cast<unsigned char>(elf[at + i])} << (8 * i);
    }
    return v;
  };
  std::vector<std::string> names;
  // Anything shorter than an ELF header, without the magic, or not of the 64-bit class (byte 4
  // equal to 2) gives no names.
  if (elf.size() < 64 ||
      elf.compare(0, 4,
                  "\x7f"
                  "ELF") != 0 ||
      elf[4] != 2)
    return names;
  // Section header table offset at 0x28, entry size at 0x3a and entry count at 0x3c; the index of
  // the name table sits at 0x3e.
  const std::uint64_t table = number(0x28, 8), entry = number(0x3a, 2), count = number(0x3c, 2);
  // Example: with the name table at index 30 and 64-byte entries, its file offset is read at table
  // + 1920 + 0x18.
  const std::uint64_t strings = number(table + number(0x3e, 2) * entry + 0x18, 8);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Each entry's first four bytes give its name's offset inside the name table.
    const std::uint64_t at = strings + number(table + i * entry, 4);
    if (at < elf.size()) names.emplace_back(elf.c_str() + at);
  }
  return names;
}

// The sample published from the editor, unpacked with unzip as a recipient would, and its
// own `play` started there without arguments.
TEST(Publish, ThePublishedArchivePlaysWhereItIsUnpacked) {
  XSession::get();
  TempDir work;
  TempDir studio_temp;
  // The editor unpacks into its own temp folder, apart from the player's later one.
  ScopedEnv tmpdir("TMPDIR", studio_temp.str());
  ScriptedAsker asker;
  ScopedAsker scoped(asker);

  // Passwords of the author's own: the player must take its password from the archive alone.
  const PackagePasswords passwords{"e2e editable", "e2e published"};
  const std::string package = (work / "sample.qmf").string();
  ASSERT_EQ(make_package(fs::path(BRIGHTLOOM_SOURCE_DIR) / "assets" / "sample", package,
                         passwords.editable),
            "");
  EditorCore editor(passwords);
  ASSERT_EQ(editor.open_duzezeda(package), OpenOutcome::kOpened);
  const std::string archive = (work / "creative.zip").string();
  // The scripted asker hands back this path as the file to publish to.
  asker.files = {archive};
  ASSERT_TRUE(editor.publish_duzezeda()) << ::testing::PrintToString(asker.texts());

  const fs::path out = work / "unpacked";
  ASSERT_EQ(run({"unzip", "-q", archive, "-d", out.string()}), 0);
  struct stat st {};
  ASSERT_EQ(::stat((out / "play").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  // The program shipped is the lean one; its debug information stays beside the build's.
  const std::vector<std::string> sections = elf_sections(read_file(out / "play"));
  ASSERT_FALSE(sections.empty());
  EXPECT_EQ(std::count(sections.begin(), sections.end(), ".debug_info"), 0);
  // Exactly one link to a separate debug file must remain.
  EXPECT_EQ(std::count(sections.begin(), sections.end(), ".gnu_debuglink"), 1);

  TempDir player_temp;
  TempDir no_user_settings;
  const fs::path report = work / "report.txt";
  // Started with the unpacked folder as working folder, so play has to find its default file
  // there.
  Child play({(out / "play").string()},
             {"TMPDIR=" + player_temp.str(), "BRIGHTLOOM_REPORT_FILE=" + report.string(),
              "XDG_CONFIG_HOME=" + no_user_settings.str(), "QT_QPA_PLATFORM="},
             out.string());
  bool parsed = false;
  wait_until(
      [&] {
        // The leading newline lets a first line beginning with "parsed " match too.
        const std::string lines = "\n" + read_file(report);
        parsed = lines.find("\nparsed ") != std::string::npos;
        // Stopping when play ends lets a failed start show its report at once instead of after 60
        // s.
        return parsed || !play.running();
      },
      60s);
  EXPECT_TRUE(parsed) << read_file(report);

  if (const unsigned long w = find_window(play.pid(), "Brightloom Duzezeda Player")) {
    request_close(w);
    int code = -1;
    EXPECT_TRUE(play.wait_exit(20s, code));
  }
}

}  // namespace
}  // namespace brightloom::testing
