#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/temp_dir.hpp"
#include "platform/file_io.hpp"

namespace fs = std::filesystem;
using brightloom::testing::read_file;
using brightloom::testing::TempDir;
using brightloom::testing::write_file;

namespace brightloom {
namespace {

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFile, ReplacesTheTargetOnlyOnCommitAndLeavesNothingBeside) {
  TempDir tmp;
  const auto target = (tmp / "config.xml").string();
  write_file(target, "old");
  {
    AtomicFile file(target);
    ASSERT_FALSE(file.open());
    ASSERT_FALSE(file.write("new content", 11));
    EXPECT_EQ(read_file(target), "old");
    // The new content has no name until it is complete.
    EXPECT_EQ(entries_in(tmp.path()), 1u);
  }
  // Dropped without commit: the target is untouched, the fresh file gone.
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(entries_in(tmp.path()), 1u);

  ASSERT_FALSE(write_all_atomically(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(AtomicFile, ExactModeWhateverTheUmask) {
  TempDir tmp;
  const auto target = (tmp / "shared.desktop").string();
  const mode_t old_mask = ::umask(077);
  const auto error = write_all_atomically(target, "x", 0644);
  ::umask(old_mask);
  ASSERT_FALSE(error);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST(AtomicFile, ErrorsComeBackAsValues) {
  TempDir tmp;
  const auto in_missing_folder = (tmp / "missing" / "file").string();
  EXPECT_EQ(write_all_atomically(in_missing_folder, "x"), std::errc::no_such_file_or_directory);
  // A folder in the target's place cannot be replaced by a file.
  fs::create_directory(tmp / "folder");
  EXPECT_TRUE(write_all_atomically((tmp / "folder").string(), "x"));
  EXPECT_EQ(entries_in(tmp.path()), 1u);

  std::string content = "kept";
  EXPECT_EQ(read_all(in_missing_folder, content), std::errc::no_such_file_or_directory);
  EXPECT_EQ(content, "kept");
}

TEST(ReadAll, WholeFileLargerThanOneChunk) {
  TempDir tmp;
  std::string big(200 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  write_file(tmp / "big", big);
  std::string content;
  ASSERT_FALSE(read_all((tmp / "big").string(), content));
  EXPECT_EQ(content, big);
}

}  // namespace
}  // namespace brightloom
