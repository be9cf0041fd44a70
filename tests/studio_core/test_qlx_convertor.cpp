/*
 * Tests how a creative folder is turned into an editable package, and how the folders offered for
 * picking are listed. Each conversion test queues a dialog answer on the scripted asker and runs
 * QlxConvertorCore::convert on a folder. It then checks the messages shown and the files left
 * beside the target. On success it also checks that EditorCore and PlayerPackage both reopen the
 * package to the same tree. The failure tests require exactly one message, no target and no ".tmp"
 * sibling, and a clean run right afterwards. The drive tests feed mount-table text straight to
 * drive_list and drive_of.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/child.hpp"
#include "package/package.hpp"
#include "player/package.hpp"
#include "studio/editor_core.hpp"
#include "studio/qlx_convertor_core.hpp"
#include "studio_core/editor_test_support.hpp"

namespace fs = std::filesystem;
using brightloom::testing::EditorTest;
using brightloom::testing::write_creative;

namespace brightloom {
namespace {

class Convertor : public EditorTest {
 protected:
  // The base SetUp runs first. The nested sound file and the empty folder make every tree
  // comparison cover deep paths and a folder holding nothing.
  void SetUp() override {
    EditorTest::SetUp();
    write_creative(creative_);
    write_file(creative_ / "resource" / "sounds" / "deep" / "tone.mp3", "sound");
    fs::create_directories(creative_ / "empty folder");
  }

  // The dialog answers with target, then the conversion runs on folder.
  void convert_into(const fs::path& target, const fs::path& folder) {
    // The answer is queued before convert, which asks for the target through the dialog and takes
    // this as the chosen file.
    asker_.files.push_back(target.string());
    core_.convert(folder.string());
  }

  // Requires exactly one message, the ZIP error box. rfind with position 0 is a starts-with test
  // on the fixed heading, and text_part may appear anywhere after it.
  void expect_zip_error(const std::string& text_part) {
    ASSERT_EQ(asker_.messages.size(), 1u);
    const Message& m = asker_.messages[0];
    EXPECT_EQ(m.title, "ZIP error!");
    EXPECT_EQ(m.text.rfind("Error creating:\r\n\r\n", 0), 0u) << m.text;
    EXPECT_NE(m.text.find(text_part), std::string::npos) << m.text;
    EXPECT_EQ(m.buttons, Buttons::kOk);
    EXPECT_EQ(m.icon, Icon::kNone);
  }

  // Built from tmp_, which the base class has already made. The blank in the name puts a path with
  // spaces into every conversion.
  fs::path creative_ = tmp_ / "my creative";
  // Reused across conversions within a test, so the file name it remembers from one dialog carries
  // over to the next call.
  QlxConvertorCore core_{passwords_};
};

TEST_F(Convertor, FolderTreeBecomesAPackageThatEditorAndPlayerOpen) {
  const fs::path target = tmp_ / "show.qmf";
  convert_into(target, creative_);

  ASSERT_EQ(asker_.dialogs.size(), 1u);
  EXPECT_EQ(asker_.dialogs[0].filter, "Brightloom Editable Duzezedas (*.qmf) | *.qmf");
  ASSERT_EQ(asker_.messages.size(), 1u);
  EXPECT_EQ(asker_.messages[0].text, "Created QMF file!");
  EXPECT_EQ(asker_.messages[0].title, "Brightloom Vantora");
  EXPECT_EQ(asker_.messages[0].icon, Icon::kInformation);
  // After a successful run, nothing named like the target plus ".tmp" is left beside it.
  EXPECT_FALSE(fs::exists(tmp_ / "show.qmf.tmp"));

  EditorCore editor(passwords_);
  ASSERT_EQ(editor.open_duzezeda(target.string()), OpenOutcome::kOpened);
  EXPECT_EQ(tree_of(editor.temp_folder), tree_of(creative_));

  PlayerPackage player(passwords_);
  // The player unpacks below the fixture's temp path, passed with a trailing separator.
  ASSERT_TRUE(player.open_package(target.string(), temp_path_.string() + "/"));
  EXPECT_EQ(tree_of(player.package_folder), tree_of(creative_));
  // Opening in the player shows no message of its own.
  EXPECT_EQ(asker_.messages.size(), 1u);

  // The next dialog starts from the last choice, and a new conversion replaces the package.
  write_file(creative_ / "config.xml", "<creative><main_swf>other.swf</main_swf></creative>");
  convert_into(target, creative_);
  // The second dialog is preset with the first target.
  EXPECT_EQ(asker_.dialogs[1].file_name, target.string());
  EXPECT_EQ(asker_.messages.back().text, "Created QMF file!");
  EditorCore again(passwords_);
  ASSERT_EQ(again.open_duzezeda(target.string()), OpenOutcome::kOpened);
  EXPECT_EQ(tree_of(again.temp_folder), tree_of(creative_));
}

// Without the settings file the converter would seal packages with an empty password, which
// no installed studio opens: it says where it looked for the settings and writes nothing.
TEST_F(Convertor, WithoutTheEditablePasswordNothingIsWritten) {
  // Same published password, but an empty editable one.
  QlxConvertorCore core(PackagePasswords{"", passwords_.published});
  asker_.files.push_back((tmp_ / "show.qmf").string());
  core.convert(creative_.string());
  // No dialog was opened at all: the password check comes before asking for a target.
  EXPECT_TRUE(asker_.dialogs.empty());
  ASSERT_EQ(asker_.messages.size(), 1u);
  EXPECT_EQ(asker_.messages[0].text, missing_passwords_text({"editable_password"}));
  EXPECT_EQ(asker_.messages[0].icon, Icon::kCritical);
  EXPECT_FALSE(fs::exists(tmp_ / "show.qmf"));
  EXPECT_FALSE(fs::exists(tmp_ / "show.qmf.tmp"));
}

TEST_F(Convertor, CancelledDialogDoesNothing) {
  const fs::path target = tmp_ / "show.qmf";
  convert_into(target, creative_);
  // The first package's bytes, compared later to prove nothing rewrote it.
  const std::string package = read_file(target);
  asker_.messages.clear();
  // A changed folder, so any new package would differ from the saved bytes.
  write_file(creative_ / "new.txt", "changed");

  // A closed dialog (no value) and an empty file name are both treated as cancelling.
  for (const std::optional<std::string>& answer :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    asker_.files.push_back(answer);
    core_.convert(creative_.string());
  }
  // One dialog from the first conversion plus one for each cancelled try.
  EXPECT_EQ(asker_.dialogs.size(), 3u);
  EXPECT_TRUE(asker_.messages.empty());
  EXPECT_EQ(read_file(target), package);
  EXPECT_FALSE(fs::exists(tmp_ / "show.qmf.tmp"));
  // An empty answer must not produce a file named just ".tmp" either.
  EXPECT_FALSE(fs::exists(tmp_ / ".tmp"));
  // Cancelling keeps the last file name that was really chosen.
  EXPECT_EQ(core_.file_name, target.string());
}

TEST_F(Convertor, ZipErrorIsReportedOnceAndTheNextConversionStartsClean) {
  const fs::path outside = tmp_ / "outside";
  write_file(outside / "secret.txt", "secret");
  const fs::path linked = tmp_ / "linked";
  write_creative(linked);
  // One link to a file outside, one to a folder outside, and one that leads nowhere.
  fs::create_symlink(outside / "secret.txt", linked / "secret.txt");
  fs::create_directory_symlink(outside, linked / "resource" / "elsewhere");
  fs::create_symlink("missing", linked / "dangling");

  struct Case {
    const char* name;
    fs::path folder;
    fs::path target;
    const char* text_part;
  };
  // Each case fails at a different stage: reading the source, packing its links, or creating the
  // target.
  const Case cases[] = {
      {"missing folder", tmp_ / "no such folder", tmp_ / "a.qmf", "Cannot read the folder"},
      // Several errors in one run: the box shows the last.
      {"links out of the folder", linked, tmp_ / "b.qmf", "Did not pack the link"},
      {"target in a missing folder", creative_, tmp_ / "gone" / "c.qmf", "Cannot create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asker_.messages.clear();
    convert_into(c.target, c.folder);
    expect_zip_error(c.text_part);
    EXPECT_FALSE(fs::exists(c.target));
    EXPECT_FALSE(fs::exists(c.target.string() + ".tmp"));

    // A good conversion right after each failure must add exactly one success message, so no error
    // from the failed run is carried into it.
    convert_into(tmp_ / "good.qmf", creative_);
    ASSERT_EQ(asker_.messages.size(), 2u);
    EXPECT_EQ(asker_.messages[1].text, "Created QMF file!");
  }
}

// A package made inside the folder it packs never carries its previous self, however its path
// is spelled.
TEST_F(Convertor, TargetInsideTheFolderIsLeftOut) {
  // The alias spells a second path to the same folder, so the target inside it is not recognised
  // by its prefix alone.
  fs::create_directory_symlink(creative_, tmp_ / "alias");
  for (const fs::path& target :
       {creative_ / "show.qmf", tmp_ / "alias" / "resource" / "again.qmf"}) {
    SCOPED_TRACE(target);
    asker_.messages.clear();
    // Taken before any package exists inside the folder, so it is the tree that a correct package
    // must reproduce.
    const auto creative = tree_of(creative_);
    convert_into(target, creative_);
    // Once more, now that an earlier package lies there.
    convert_into(target, creative_);
    ASSERT_EQ(asker_.messages.size(), 2u);
    EXPECT_EQ(asker_.messages[1].text, "Created QMF file!");
    EditorCore editor(passwords_);
    ASSERT_EQ(editor.open_duzezeda(target.string()), OpenOutcome::kOpened);
    EXPECT_EQ(tree_of(editor.temp_folder), creative);
  }
}

TEST_F(Convertor, LinkToAFileInsideIsPackedAsThatFile) {
  // A relative link to a sibling file inside the folder.
  fs::create_symlink("picture.png", creative_ / "resource" / "same.png");
  const fs::path target = tmp_ / "show.qmf";
  convert_into(target, creative_);
  ASSERT_EQ(asker_.messages.size(), 1u);
  EXPECT_EQ(asker_.messages[0].text, "Created QMF file!");
  EditorCore editor(passwords_);
  ASSERT_EQ(editor.open_duzezeda(target.string()), OpenOutcome::kOpened);
  const fs::path same = fs::path(editor.temp_folder) / "resource" / "same.png";
  // The unpacked entry is a regular file that holds the linked file's content.
  EXPECT_FALSE(fs::is_symlink(same));
  EXPECT_EQ(read_file(same), "picture");
}

TEST_F(Convertor, FailedEncryptionWritesNoPackage) {
  // A folder where the package should go: the package is written but cannot take its place.
  const fs::path target = tmp_ / "taken.qmf";
  // The target path is taken by a non-empty directory, which the finished package cannot replace.
  fs::create_directories(target / "inside");
  convert_into(target, creative_);
  ASSERT_EQ(asker_.messages.size(), 1u);
  const Message& m = asker_.messages[0];
  EXPECT_EQ(m.title, "File creation failed while enryption was in progress");
  EXPECT_EQ(m.icon, Icon::kExclamation);
  EXPECT_EQ(m.buttons, Buttons::kOk);
  EXPECT_NE(m.text.find("The QMF file was not created."), std::string::npos);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // Neither a plain archive nor the unfinished package stays beside it.
  for (const auto& e : fs::directory_iterator(tmp_.path())) {
    EXPECT_EQ(e.path().filename().string().find("taken.qmf."), std::string::npos) << e.path();
  }
}

// Runs body as the unprivileged user "nobody" (when root), and hands back what it printed.
// The folders from tree up to stop_at get search rights for others.
std::string run_as_nobody(const fs::path& tree, const fs::path& stop_at,
                          const std::function<std::string()>& body) {
  // Only under root are rights and owners changed; otherwise the tree is left as it is.
  if (::geteuid() == 0) {
    // The loop stops on reaching stop_at's parent, so stop_at itself gets search rights. For
    // example, tree tmp/nobody and stop_at tmp change tmp/nobody and then tmp.
    for (fs::path p = tree; p != stop_at.parent_path(); p = p.parent_path()) {
      fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    }
    ::lchown(tree.c_str(), 65534, 65534);
    for (const auto& e : fs::recursive_directory_iterator(tree)) {
      ::lchown(e.path().c_str(), 65534, 65534);
    }
  }
  // The body's result string is the only thing brought back from the other user.
  return testing::as_nobody(body);
}

TEST_F(Convertor, UnreadableFolderAndUnwritableTargetAreReportedAsAnUnprivilegedUser) {
  const fs::path tree = tmp_ / "nobody";
  write_creative(tree / "creative");
  write_file(tree / "creative" / "locked" / "hidden.txt", "hidden");
  fs::create_directories(tree / "out");
  fs::create_directories(tree / "closed");
  // No rights at all, so only root could list this subfolder.
  fs::permissions(tree / "creative" / "locked", fs::perms::none);
  // Read and search but no write, so nothing can be created inside.
  fs::permissions(tree / "closed", fs::perms::owner_read | fs::perms::owner_exec);

  struct Case {
    const char* name;
    fs::path folder;
    fs::path target;
    const char* text_part;
  };
  const Case cases[] = {
      {"unreadable subfolder", tree / "creative", tree / "out" / "a.qmf", "Cannot read"},
      {"target folder without write rights", creative_, tree / "closed" / "b.qmf", "Cannot create"},
  };
  // Above tmp_, whose rights root opens, the creative must stay readable by nobody.
  fs::permissions(creative_, fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  // Every entry below the fixture's creative also becomes readable and searchable for others.
  for (const auto& e : fs::recursive_directory_iterator(creative_)) {
    fs::permissions(e.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body makes its own asker and core inside the other user's run; the fixture's asker_ is
    // not used there.
    const std::string said = run_as_nobody(tree, tmp_.path(), [&] {
      ScriptedAsker asker;
      const ScopedAsker scoped(asker);
      QlxConvertorCore core(passwords_);
      asker.files.push_back(c.target.string());
      core.convert(c.folder.string());
      std::string said;
      // Each message is prefixed with the 0x1E character, so counting that character counts
      // messages.
      for (const Message& m : asker.messages) said += "\x1e" + m.title + "|" + m.text;
      return said;
    });
    // One report.
    EXPECT_EQ(said.rfind("\x1eZIP error!|Error creating:\r\n\r\n", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\x1e'), 1) << said;
    EXPECT_NE(said.find(c.text_part), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(c.target));
  }
  // Owner rights are given back so the temporary tree can be removed afterwards.
  fs::permissions(tree / "creative" / "locked", fs::perms::owner_all);
  fs::permissions(tree / "closed", fs::perms::owner_all);
}

// Pseudo and special filesystems (proc, tmpfs, devpts, sysfs, overlay, squashfs), a mount over a
// file, a vanished mount point and a broken line are all dropped. The octal escape \040 is read as
// a space, and the trailing "/" of data is trimmed. Root comes first, then home, then the rest
// sorted.
TEST(DriveList, RootHomeThenTheFoldersUsersMayPick) {
  testing::TempDir tmp;
  const fs::path home = tmp / "home";
  for (const char* f : {"home", "usb stick", "data", "sysfs", "overlay", "snap"}) {
    fs::create_directories(tmp / f);
  }
  write_file(tmp / "hosts", "a file mounted over a file");
  const std::string t = tmp.str();
  const std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\n"  // root comes first anyway
      "proc /proc proc rw 0 0\n"
      "tmpfs /dev/shm tmpfs rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "devpts /dev/pts devpts rw 0 0\n"
      "/dev/sdb1 " +
      t +
      "/usb\\040stick vfat rw 0 0\n"
      "/dev/sdc1 " +
      t +
      "/data/ ext4 rw 0 0\n"
      "sysfs " +
      t +
      "/sysfs sysfs rw 0 0\n"
      "overlay " +
      t +
      "/overlay overlay rw 0 0\n"
      "/dev/loop0 " +
      t +
      "/snap squashfs ro 0 0\n"
      "/dev/sda2 " +
      t +
      "/hosts ext4 rw 0 0\n"
      "/dev/sda3 " +
      t +
      "/vanished ext4 rw 0 0\n"
      "/dev/sda4 " +
      home.string() +
      " ext4 rw 0 0\n"  // listed once, as home
      "broken line\n";
  const std::vector<std::string> expected = {"/", home.string(), t + "/data", t + "/usb stick"};
  // Home is given with a trailing "/", yet matches the mount listed without one and appears only
  // once.
  EXPECT_EQ(drive_list(mounts, home.string() + "/"), expected);

  // No usable home: root and the mount points only.
  const std::vector<std::string> without_home = {"/", t + "/data", home.string(), t + "/usb stick"};
  // With no usable home, the home mount point is sorted in among the other mount points.
  EXPECT_EQ(drive_list(mounts, (tmp / "no home").string()), without_home);
}

// Matches whole path components only: "/home/ann/usbx" falls back to "/home/ann", and "/media/xy"
// falls back to "/". A relative path has no drive.
TEST(DriveList, DriveOfAFolderIsTheDeepestDriveHoldingIt) {
  const std::vector<std::string> drives = {"/", "/home/ann", "/home/ann/usb", "/media/x"};
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ann/usb/show", "/home/ann/usb"},
      {"/home/ann/usbx", "/home/ann"},
      {"/home/ann", "/home/ann"},
      {"/media/xy", "/"},
      {"/", "/"},
      {"relative", ""},
  };
  for (const auto& [path, drive] : cases) EXPECT_EQ(drive_of(drives, path), drive) << path;
}

}  // namespace
}  // namespace brightloom
