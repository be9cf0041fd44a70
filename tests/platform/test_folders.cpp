/*
 * Tests delete_folder and the private-folder helpers against real trees built in temporary
 * folders. delete_folder is run on plain trees, links, mount points, folders the caller cannot
 * list, read-only folders and trees deeper than PATH_MAX, and each test then checks what is gone
 * and what must stay. Cases that need another user or their own mounts go through the testing
 * helpers as_nobody and with_own_mounts, and are skipped when the suite lacks root.
 * make_private_folder and private_folder_fault are checked for the mode they leave behind and for
 * the folder and reason they name for each fault.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/child.hpp"
#include "common/temp_dir.hpp"
#include "platform/folders.hpp"

namespace fs = std::filesystem;

namespace brightloom {
namespace {

// A tree with read-only files and folders, hidden files and nested levels.
void make_tree(const fs::path& root) {
  write_file(root / "a.txt", "a");
  write_file(root / ".hidden", "h");
  write_file(root / "sub" / "b.bin", "b");
  write_file(root / "sub" / "deeper" / "c.txt", "c");
  // The tests that use this tree expect all of it gone, so deletion may not stop at a file without
  // write permission.
  fs::permissions(root / "a.txt", fs::perms::owner_read);
  fs::permissions(root / "sub" / "deeper" / "c.txt", fs::perms::owner_read);
  // deeper keeps read and search but loses write, so a plain user can list its entries but cannot
  // unlink them while it stays so.
  fs::permissions(root / "sub" / "deeper", fs::perms::owner_read | fs::perms::owner_exec);
}

TEST(DeleteFolder, RemovesWholeTreeWithAndWithoutTrailingSeparator) {
  // No suffix, one trailing separator and two must all name the same folder; each run gets a fresh
  // TempDir, so one run's result never feeds the next.
  for (const std::string suffix : {"", "/", "//"}) {
    TempDir tmp;
    const fs::path root = tmp / "tree";
    make_tree(root);
    delete_folder(root.string() + suffix);
    EXPECT_FALSE(fs::exists(root)) << "suffix '" << suffix << "'";
  }
}

TEST(DeleteFolder, RemovesLinksButNeverTheirTargets) {
  TempDir tmp;
  const fs::path outside = tmp / "outside";
  write_file(outside / "keep.txt", "keep");
  fs::permissions(outside / "keep.txt", fs::perms::owner_read);
  const fs::path root = tmp / "tree";
  write_file(root / "x.txt", "x");
  // One link to a folder and one to a file, both pointing out of the tree; removing the tree must
  // take the links and stop there.
  fs::create_directory_symlink(outside, root / "dirlink");
  fs::create_symlink(outside / "keep.txt", root / "filelink");
  delete_folder(root.string());
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  // The read-only mode is checked as well as the file's presence: the target must be left exactly
  // as it was.
  EXPECT_EQ(fs::status(outside / "keep.txt").permissions() & fs::perms::all, fs::perms::owner_read);
}

// What is mounted inside a tree belongs to another file system, also when it is a folder of the
// same one mounted again: removing the tree leaves the mount point with all that is there.
TEST(DeleteFolder, NeverCrossesIntoAMountedFileSystem) {
  TempDir tmp;
  const fs::path root = tmp / "crypt_sys";
  const fs::path outside = tmp / "outside";
  write_file(outside / "keep.txt", "keep");
  write_file(outside / "inner" / "keep2.txt", "keep");
  write_file(root / "own.txt", "ours");
  write_file(root / " 1" / "own.txt", "ours");
  // The result is either the body's text or testing::kNoOwnMounts, which the test checks below so
  // it can skip when mounting is not possible.
  const std::string wrong = testing::with_own_mounts([&]() -> std::string {
    // Three mounts inside the tree: a tmpfs under " 1", outside bound directly at " 2", and the
    // same outside folder bound one level down under " 3".
    if (!testing::mount_tmpfs((root / " 1" / "phone").string()) ||
        !testing::mount_bind(outside, root / " 2") ||
        !testing::mount_bind(outside, root / " 3" / "share")) {
      return "cannot mount";
    }
    write_file(root / " 1" / "phone" / "photo.jpg", "p");
    // Called on the mount point itself, which must not count as leave to empty it: keep.txt is
    // checked below.
    delete_folder((root / " 2").string());  // a mount point itself
    delete_folder(root.string());
    std::string text;
    // Each wrong path is appended to text, so an empty string means every mounted file survived
    // and every file of the tree's own was removed.
    for (const fs::path& kept : {root / " 1" / "phone" / "photo.jpg", root / " 2" / "keep.txt",
                                 root / " 3" / "share" / "inner" / "keep2.txt"}) {
      if (!fs::exists(kept)) text += kept.string() + " is gone; ";
    }
    for (const fs::path& gone : {root / "own.txt", root / " 1" / "own.txt"}) {
      if (fs::exists(gone)) text += gone.string() + " stays; ";
    }
    return text;
  });
  if (wrong == testing::kNoOwnMounts) GTEST_SKIP() << "mounting needs root";
  EXPECT_EQ(wrong, "");
  // Checked once more outside the body, on the folder the two binds showed.
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
  EXPECT_EQ(read_file(outside / "inner" / "keep2.txt"), "keep");
}

TEST(DeleteFolder, MissingPathDoesNothing) {
  TempDir tmp;
  // A missing path is no error: the call returns and leaves the parent alone.
  delete_folder((tmp / "nothing").string());
  EXPECT_TRUE(fs::exists(tmp.path()));
}

// Runs delete_folder(path) as the owner of the tree below root: as nobody when the suite runs as
// root, since root ignores folder rights and would hide what a user meets.
void delete_as_unprivileged(const TempDir& tmp, const fs::path& root, const std::string& path) {
  // When root, the tree is handed to uid 65534 and the temp folder gets the others search bit, so
  // that user can reach the tree it now owns.
  if (::geteuid() == 0) {
    fs::permissions(tmp.path(), fs::perms::others_exec, fs::perm_options::add);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      // lchown changes each link itself, not what it points to.
      ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::lchown(root.c_str(), 65534, 65534), 0);
  }
  // The body always returns "", so any other string comes from as_nobody itself.
  ASSERT_EQ(testing::as_nobody([&] {
              delete_folder(path);
              return std::string();
            }),
            "");
}

TEST(DeleteFolder, FailureInSubfolderKeepsThatBranchAndItsParents) {
  TempDir tmp;
  const fs::path root = tmp / "tree";
  write_file(root / "locked" / "f.txt", "f");
  write_file(root / "free" / "g.txt", "g");
  // A folder whose entries cannot be listed cannot be emptied.
  fs::permissions(root / "locked", fs::perms::none);
  // The whole tree is asked for: free goes, while locked, its file and root stay, since a folder
  // that is not empty cannot be removed.
  delete_as_unprivileged(tmp, root, root.string());
  // Rights come back before the checks, since finding f.txt needs search permission on locked, and
  // TempDir must be able to clean up.
  fs::permissions(root / "locked", fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(root / "locked" / "f.txt"));
  EXPECT_FALSE(fs::exists(root / "free"));
  EXPECT_TRUE(fs::exists(root));
}

TEST(DeleteFolder, EmptiesReadOnlyFoldersAsTheirOwner) {
  TempDir tmp;
  const fs::path home = tmp / "home";  // the user's, so the tree may go from it
  const fs::path root = home / "tree";
  make_tree(root);
  const auto read_only = fs::perms::owner_read | fs::perms::owner_exec;
  fs::permissions(root / "sub", read_only);
  // root and sub lose owner write, so their entries can go only if the call, as their owner, gives
  // write back, and the test requires it by expecting root gone.
  fs::permissions(root, read_only);
  // home is passed as the tree's top, so it is chowned too and nobody may remove tree from it.
  delete_as_unprivileged(tmp, home, root.string() + "/");
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::exists(home));
}

TEST(DeleteFolder, NeverFollowsALinkGivenAsTheFolder) {
  for (const std::string suffix : {"", "/"}) {
    SCOPED_TRACE("suffix '" + suffix + "'");
    TempDir tmp;
    write_file(tmp / "elsewhere" / "keep.txt", "keep");
    write_file(tmp / "elsewhere" / "inner" / "keep2.txt", "keep");
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "crypt_sys2");
    // A trailing slash makes POSIX resolve the link to its folder; either way the content behind
    // it must stay.
    delete_folder((tmp / "crypt_sys2").string() + suffix);
    EXPECT_TRUE(fs::exists(tmp / "elsewhere" / "keep.txt"));
    EXPECT_TRUE(fs::exists(tmp / "elsewhere" / "inner" / "keep2.txt"));
  }
}

TEST(DeleteFolder, RemovesTreesDeeperThanAPathCanName) {
  TempDir tmp;
  const fs::path root = tmp / "deep";
  fs::create_directory(root);
  // Built one name at a time: no path reaches the bottom.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const std::string name(100, 'd');
  std::size_t length = root.string().size();
  // Each level adds 101 characters; with PATH_MAX 4096 and a 30-character root, the loop runs
  // while the length is at most 12288, which gives 122 levels.
  for (int level = 0; length <= 3 * PATH_MAX; ++level) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
    // Every seventh level, starting at level 0, gets an empty owner-read-only file f, so the
    // deletion also meets files on the way down.
    if (level % 7 == 0) ::close(::openat(fd, "f", O_WRONLY | O_CREAT, 0400));
    const int below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(below, 0);
    ::close(fd);
    fd = below;
    length += name.size() + 1;
  }
  ::close(fd);
  delete_folder(root.string());
  EXPECT_FALSE(fs::exists(root));
}

TEST(MakePrivateFolder, CreatesWithOwnerOnlyAccess) {
  TempDir tmp;
  const auto f = (tmp / "crypt_sys2").string();
  ASSERT_TRUE(make_private_folder(f));
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(make_private_folder(f));  // already there

  ::chmod(f.c_str(), 0777);
  // A folder that is already there with a looser mode is tightened back to 0700, not just
  // accepted.
  EXPECT_TRUE(make_private_folder(f));
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const auto link = (tmp / "link").string();
  fs::create_directory_symlink(f, link);
  ::chmod(f.c_str(), 0755);
  // Through a link, with or without a trailing slash, the call fails and leaves the target at
  // 0755.
  EXPECT_FALSE(make_private_folder(link));
  EXPECT_FALSE(make_private_folder(link + "/"));
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  testing::write_file(tmp / "file", "x");
  // A plain file in the folder's place is refused.
  EXPECT_FALSE(make_private_folder((tmp / "file").string()));
}

// What private_folder_fault says of folder, run as the unprivileged user "nobody" when root:
// "folder|reason", or "" for no fault.
std::string fault_as_nobody(const std::string& folder) {
  return testing::as_nobody([&] {
    const FolderFault f = private_folder_fault(folder);
    // found() tells a fault from none; folder and reason are joined by '|', so a single comparison
    // checks both.
    return f.found() ? f.folder + "|" + f.reason : "";
  });
}

TEST(MakePrivateFolder, SaysWhatIsWrongAndWhere) {
  TempDir tmp;
  const std::string t = tmp.str();
  testing::write_file(tmp / "a file", "x");
  fs::create_directory(tmp / "elsewhere");
  fs::create_directory_symlink(tmp / "elsewhere", tmp / "linked");
  fs::create_directory(tmp / "theirs");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((tmp / "theirs").c_str(), 65534, 65534), 0);
  }
  struct Case {
    std::string folder;
    std::string at_fault;
    std::string reason;
  };
  // The fault is named at the first component that is wrong, not at the leaf: for
  // missing/crypt_sys2 it is missing. A relative path is reported as given.
  const std::vector<Case> cases = {
      {t + "/missing/crypt_sys2", t + "/missing", "does not exist"},
      {t + "/a file/crypt_sys2", t + "/a file", "is not a folder"},
      {t + "/a file", t + "/a file", "is not a folder"},
      {t + "/linked", t + "/linked", "is a link, not a folder of its own"},
      {t + "/linked/", t + "/linked", "is a link, not a folder of its own"},
      {"crypt_sys2/", "crypt_sys2/",
       "is no absolute path: neither TMPDIR nor the system names a temp folder"},
  };
  for (const Case& c : cases) {
    const FolderFault f = private_folder_fault(c.folder);
    EXPECT_EQ(f.folder, c.at_fault) << c.folder;
    EXPECT_EQ(f.reason, c.reason) << c.folder;
  }
  // private_folder_fault only reports: nothing was made through the link.
  EXPECT_FALSE(fs::exists(tmp / "elsewhere" / "crypt_sys2"));
  if (!root) {
    GTEST_SKIP() << "another user's folder and an unwritable temp folder need root to set up";
  }
  const FolderFault theirs = private_folder_fault(t + "/theirs");
  EXPECT_EQ(theirs.folder, t + "/theirs");
  EXPECT_EQ(theirs.reason, "belongs to another user");
  // As an unprivileged user, in a temp folder that user cannot write.
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(tmp / "root's");
  // The fault lies with the parent that cannot be written, and strerror(EACCES) is in the reason.
  EXPECT_EQ(fault_as_nobody(t + "/root's/crypt_sys2"),
            t + "/root's|cannot be written (" + std::strerror(EACCES) + ")");
  // For its owner, nobody, the same theirs folder is no fault.
  EXPECT_EQ(fault_as_nobody(t + "/theirs"), "");
}

}  // namespace
}  // namespace brightloom
