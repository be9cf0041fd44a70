#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "common/temp_dir.hpp"
#include "platform/file_io.hpp"

namespace fs = std::filesystem;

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

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

// Sets the umask for one scope.
struct ScopedUmask {
  explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old); }
  mode_t old;
};

TEST(AtomicFile, KeepsModeAndOwnerAndWritesThroughLinks) {
  const ScopedUmask mask(022);
  struct Case {
    const char* name;
    // Makes what lies at the path written; gives the file that must get the new content.
    std::function<fs::path(const fs::path& written)> arrange;
    mode_t mode;             // of the file written into, afterwards
    uid_t owner;             // of that file, afterwards
    bool root_only = false;  // giving a file to another user needs privilege
  };
  auto plain = [](mode_t mode) {
    return [mode](const fs::path& p) {
      write_file(p, "old");
      ::chmod(p.c_str(), mode);
      return p;
    };
  };
  const Case cases[] = {
      {"private", plain(0600), 0600, ::geteuid()},
      {"shared", plain(0644), 0644, ::geteuid()},
      {"read-only", plain(0444), 0444, ::geteuid()},
      {"owned by another user",
       [](const fs::path& p) {
         write_file(p, "old");
         ::chmod(p.c_str(), 0640);
         if (::lchown(p.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
         return p;
       },
       0640, 65534, true},
      {"link",
       [](const fs::path& p) {
         const fs::path real = p.parent_path() / "real" / "package.qmf";
         write_file(real, "old");
         ::chmod(real.c_str(), 0600);
         fs::create_symlink("real/package.qmf", p);
         return real;
       },
       0600, ::geteuid()},
      {"link to a link",
       [](const fs::path& p) {
         const fs::path real = p.parent_path() / "real" / "package.qmf";
         write_file(real, "old");
         fs::create_symlink(real, p.parent_path() / "middle");
         fs::create_symlink("middle", p);
         return real;
       },
       0644, ::geteuid()},
      // The file the link names is made; the link stays.
      {"link to a missing file",
       [](const fs::path& p) {
         fs::create_directories(p.parent_path() / "real");
         fs::create_symlink("real/not yet.qmf", p);
         return p.parent_path() / "real" / "not yet.qmf";
       },
       0644, ::geteuid()},
      {"missing file", [](const fs::path& p) { return p; }, 0644, ::geteuid()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.root_only && ::geteuid() != 0) {
      std::printf("skipped \"%s\": only root may give a file to another user\n", c.name);
      continue;
    }
    TempDir tmp;
    const fs::path written = tmp / "package.qmf";
    const fs::path real = c.arrange(written);
    const bool was_link = fs::is_symlink(written);
    // Afterwards: what was there, and the file written, and nothing else.
    auto expected_in = [&](const fs::path& folder) {
      auto names = names_in(folder);
      if (real.parent_path() == folder) names.insert(real.filename());
      return names;
    };
    const auto in_tmp = expected_in(tmp.path());
    const auto beside_real = expected_in(real.parent_path());

    ASSERT_FALSE(write_all_atomically(written.string(), "new"));
    EXPECT_EQ(read_file(real), "new");
    EXPECT_EQ(fs::is_symlink(written), was_link);
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(names_in(tmp.path()), in_tmp);
    EXPECT_EQ(names_in(real.parent_path()), beside_real);
  }
}

// What an ordinary user's process may do: it keeps the mode of a file it cannot give away, and
// writes into a folder it may not list.
TEST(AtomicFile, AsAnUnprivilegedUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as the user nobody";
  TempDir tmp;
  const fs::path folder = tmp / "nobody's";
  write_file(folder / "own.qmf", "old");
  write_file(folder / "root's.qmf", "old");
  ::chmod((folder / "own.qmf").c_str(), 0444);
  ::chmod((folder / "root's.qmf").c_str(), 0640);
  ::lchown((folder / "own.qmf").c_str(), 65534, 65534);
  ::chmod(tmp.path().c_str(), 0755);
  ::chown(folder.c_str(), 65534, 65534);
  ::chmod(folder.c_str(), 0300);  // no listing

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    const bool ok = !write_all_atomically((folder / "own.qmf").string(), "new") &&
                    !write_all_atomically((folder / "root's.qmf").string(), "new");
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct Expected {
    const char* name;
    mode_t mode;
    uid_t owner;
  };
  for (const Expected& e :
       {Expected{"own.qmf", 0444, 65534}, Expected{"root's.qmf", 0640, 65534}}) {
    SCOPED_TRACE(e.name);
    struct stat st {};
    ASSERT_EQ(::stat((folder / e.name).c_str(), &st), 0);
    EXPECT_EQ(read_file(folder / e.name), "new");
    EXPECT_EQ(st.st_mode & 07777, e.mode);
    EXPECT_EQ(st.st_uid, e.owner);
  }
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"own.qmf", "root's.qmf"}));
}

// A write killed part way leaves the target as it was and no file with a name beside it.
TEST(AtomicFile, AKilledWriteLeavesNothingNamed) {
  TempDir tmp;
  const fs::path target = tmp / "package.qmf";
  write_file(target, "old");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AtomicFile file(target.string());
    const std::string chunk(1 << 20, 'x');
    if (file.open() || file.write(chunk.data(), chunk.size())) _exit(1);
    if (::write(ready[1], "w", 1) != 1) _exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{"package.qmf"});
}

// A named fresh file left by a crash (a file system without unnamed files, or a crash between
// naming and renaming) goes at the next write of that target; one a running write holds stays.
TEST(AtomicFile, LeftoversOfTheTargetGoAtItsNextWrite) {
  TempDir tmp;
  const fs::path target = tmp / "package.qmf";
  write_file(target, "old");
  write_file(tmp / ".package.qmf.0123abcd.part", "left by a crash");
  write_file(tmp / ".package.qmf.4567cdef.part", "being written");
  write_file(tmp / ".other.qmf.0123abcd.part", "another file's");
  write_file(tmp / ".package.qmf.notatag!.part", "not ours");
  const Fd running(::open((tmp / ".package.qmf.4567cdef.part").c_str(), O_RDONLY));
  ASSERT_EQ(::flock(running.get(), LOCK_EX), 0);

  ASSERT_FALSE(write_all_atomically(target.string(), "new"));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(names_in(tmp.path()),
            (std::set<std::string>{"package.qmf", ".package.qmf.4567cdef.part",
                                   ".other.qmf.0123abcd.part", ".package.qmf.notatag!.part"}));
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
  // A folder in the target's place, even an empty one, is never replaced by a file.
  fs::create_directory(tmp / "folder");
  EXPECT_EQ(write_all_atomically((tmp / "folder").string(), "x"), std::errc::is_a_directory);
  EXPECT_TRUE(fs::is_directory(tmp / "folder"));
  EXPECT_EQ(entries_in(tmp.path()), 1u);
  // Neither is a pipe (nor is it opened, which would block).
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  EXPECT_TRUE(write_all_atomically((tmp / "pipe").string(), "x"));
  EXPECT_EQ(fs::status(tmp / "pipe").type(), fs::file_type::fifo);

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
