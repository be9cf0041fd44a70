/*
 * Tests the package layer: picking a password by file name, making, holding and sweeping private
 * work folders below a base, budgeting and wording the space an unpack needs, and the pack and
 * unpack road through Archiver and PackageCipher. Holder forks a child that keeps a work folder
 * held until SIGKILL, so tests can tell live folders from ones whose process died without cleaning
 * up. The Road fixture writes a small creative tree and records every archiver error in heard. Its
 * tests check that each failure names its step, that damage anywhere is a decryption failure, and
 * that entries stay inside the work folder. Tests that mount skip when they cannot.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <csignal>
#include <cstdint>
#include <optional>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/child.hpp"
#include "common/temp_dir.hpp"
#include "package/messages.hpp"
#include "package/package.hpp"

namespace fs = std::filesystem;

namespace brightloom {
namespace {

// The table pins case handling: all-lower and all-upper endings match and mixed case does not;
// "show.qmfx" still counts as editable, and names shorter than four characters are matched whole.
TEST(PasswordChoice, ByTheLastFourCharacters) {
  const std::pair<std::string, PasswordChoice> cases[] = {
      {"default.yrk", PasswordChoice::kPublished},
      {"/x/DEFAULT.YRK", PasswordChoice::kPublished},
      {"show.qmf", PasswordChoice::kEditable},
      {"show.QMF", PasswordChoice::kEditable},
      {"show.Qmf", PasswordChoice::kNone},
      {"show.qmfx", PasswordChoice::kEditable},
      {"qmf.zip", PasswordChoice::kNone},
      {"a.qmf.yrk", PasswordChoice::kPublished},
      {"qmf", PasswordChoice::kEditable},
      {"yrk", PasswordChoice::kPublished},
      {"ab", PasswordChoice::kNone},
      {"", PasswordChoice::kNone},
  };
  // The path is streamed on failure so the row that broke is named.
  for (const auto& [path, choice] : cases) EXPECT_EQ(choose_password(path), choice) << path;
}

// The name is r times 100000 in its shortest form of at most 15 significant digits after a space:
// 0.5f gives " 50000", while 0.123f, which as a float is 0.12300000339746..., gives "
// 12300.0003397465".
TEST(WorkFolderName, LeadingSpaceShortestFormAtMost15Digits) {
  const std::pair<float, std::string> cases[] = {
      {0.7055475f, " 70554.7511577606"},  {0.5f, " 50000"}, {0.123f, " 12300.0003397465"},
      {0.99999994f, " 99999.9940395355"}, {0.0f, " 0"},     {1e-7f, " 0.010000000116861"},
  };
  for (const auto& [r, name] : cases) EXPECT_EQ(work_folder_name(r), name) << r;
}

// Twenty calls in a row must give twenty distinct folders, each directly below base, named with a
// leading space and made mode 0700.
TEST(WorkFolder, FreshPrivateFoldersUnderOneBase) {
  TempDir tmp;
  const std::string base = tmp.str() + "/crypt_sys2/";
  ASSERT_TRUE(fs::create_directory(base));
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const WorkFolder w = make_work_folder(base);
    const std::string& f = w.path();
    ASSERT_FALSE(f.empty());
    EXPECT_TRUE(w.held());
    // Taking base.size() + 1 characters checks both the parent and the leading space of the name.
    EXPECT_EQ(f.substr(0, base.size() + 1), base + " ");
    EXPECT_TRUE(seen.insert(f).second) << "reused " << f;
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // A base that does not exist yet is created rather than refused.
  EXPECT_FALSE(make_work_folder(tmp.str() + "/new/").path().empty());
  std::filesystem::create_directory_symlink(base, tmp / "link");
  FolderFault fault;
  // A base reached through a directory symlink is refused, and the fault names the link without
  // its trailing slash.
  EXPECT_TRUE(make_work_folder(tmp.str() + "/link/", &fault).path().empty());
  EXPECT_EQ(fault.folder, tmp.str() + "/link");
  EXPECT_EQ(fault.reason, "is a link, not a folder of its own");
}

// A process that holds a work folder below base until it is killed.
class Holder {
 public:
  // The child sends the folder path through the pipe and closes it; the parent reads until end of
  // file, so folder_ holds the whole path once the constructor returns, or stays empty if the
  // pipe, the fork or the child's write failed.
  explicit Holder(const std::string& base) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(out[0]);
      const WorkFolder w = make_work_folder(base);
      write_file(fs::path(w.path()) / "config.xml", "<decrypted/>");
      // Exit code 97 marks a failed write; the parent then reads an empty path.
      if (::write(out[1], w.path().data(), w.path().size()) < 0) _exit(97);
      ::close(out[1]);
      // The child never leaves this loop, so its hold on the folder lasts until kill().
      for (;;) ::pause();
    }
    ::close(out[1]);
    char buf[512];
    // Reads in pieces of 512 bytes until the child's end of the pipe is closed.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) folder_.append(buf, n);
    ::close(out[0]);
  }
  ~Holder() { kill(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // As a crash or kill -9 ends it: no clean-up of its own.
  void kill() {
    // pid_ is -1 after a failed fork or an earlier kill, so the destructor's call after an
    // explicit kill does nothing.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& folder() const { return folder_; }

 private:
  pid_t pid_ = -1;
  std::string folder_;
};

// live is running, killed died without cleaning up and own belongs to this process; " 123.5" is a
// leftover never locked and " 99.5" a link to a folder outside the base.
TEST(WorkFolder, CleanUpTakesWhatNobodyHoldsAndNeverFollowsALink) {
  TempDir tmp;
  const std::string base = tmp.str() + "/crypt_sys2/";
  Holder live(base);
  Holder killed(base);
  ASSERT_TRUE(fs::exists(fs::path(live.folder()) / "config.xml"));
  ASSERT_TRUE(fs::exists(fs::path(killed.folder()) / "config.xml"));
  killed.kill();
  const WorkFolder own = make_work_folder(base);
  write_file(fs::path(base) / " 123.5" / "config.xml", "an older run's, never locked");
  write_file(tmp / "outside" / "keep.txt", "precious");
  fs::create_directory_symlink(tmp / "outside", fs::path(base) / " 99.5");
  write_file(fs::path(base) / "note.txt", "a file");

  // The sweep must take only unheld real folders: the link stays a link, note.txt stays, and
  // nothing outside is touched.
  remove_unheld_work_folders(base);
  EXPECT_TRUE(fs::exists(fs::path(live.folder()) / "config.xml"));
  EXPECT_TRUE(fs::is_directory(own.path()));
  EXPECT_FALSE(fs::exists(killed.folder()));
  EXPECT_FALSE(fs::exists(fs::path(base) / " 123.5"));
  EXPECT_TRUE(fs::is_symlink(fs::path(base) / " 99.5"));
  EXPECT_TRUE(fs::exists(fs::path(base) / "note.txt"));
  EXPECT_EQ(read_file(tmp / "outside" / "keep.txt"), "precious");
}

TEST(WorkFolder, TheBaseGoesOnlyWhenNoRunningProgramHoldsAFolderInIt) {
  TempDir tmp;
  const std::string base = tmp.str() + "/crypt_sys2/";
  Holder other(base);
  WorkFolder own = make_work_folder(base);
  write_file(fs::path(own.path()) / "config.xml", "<decrypted/>");
  write_file(fs::path(base) / " 123.5" / "config.xml", "left by a crash");
  write_file(tmp / "outside" / "keep.txt", "precious");
  fs::create_directory_symlink(tmp / "outside", fs::path(base) / " 99.5");

  // Closing while another player still plays: only this one's folder and the leftovers go.
  const std::string own_path = own.path();
  // remove() also empties path(), so the handle no longer names a folder.
  own.remove();
  EXPECT_EQ(own.path(), "");
  // With other still holding a folder, the base stays, and only this process's folder and the
  // leftover go.
  remove_base_folder_unless_held(base);
  EXPECT_FALSE(fs::exists(own_path));
  EXPECT_FALSE(fs::exists(fs::path(base) / " 123.5"));
  EXPECT_TRUE(fs::exists(fs::path(other.folder()) / "config.xml"));

  // The last one out takes the base, links as links.
  other.kill();
  // Nobody holds a folder now, so the whole base goes, and the " 99.5" link is removed without
  // touching its target.
  remove_base_folder_unless_held(base);
  EXPECT_FALSE(fs::exists(base));
  EXPECT_EQ(read_file(tmp / "outside" / "keep.txt"), "precious");
  // A base that is no folder of this user's is left alone.
  fs::create_directory_symlink(tmp / "outside", tmp / "crypt_sys2");
  // Both clean-up calls are tried on the linked base; neither may follow it.
  remove_base_folder_unless_held(base);
  remove_unheld_work_folders(base);
  EXPECT_EQ(read_file(tmp / "outside" / "keep.txt"), "precious");
}

// A file system mounted at a stale work folder's name (a phone, a share, a tmpfs) is nobody's
// leftover: neither the sweep at start nor the close step empties it.
TEST(WorkFolder, CleanUpLeavesWhatIsMountedAtAWorkFoldersName) {
  TempDir tmp;
  const std::string base = tmp.str() + "/crypt_sys/";
  write_file(tmp / "share" / "keep.txt", "precious");
  // The lambda describes what went wrong, empty when nothing did; with_own_mounts yields
  // kNoOwnMounts instead when it cannot mount, and the test then skips.
  const std::string wrong = testing::with_own_mounts([&]() -> std::string {
    if (!testing::mount_tmpfs(base + " 123.5") ||
        !testing::mount_bind(tmp / "share", base + " 7")) {
      return "cannot mount";
    }
    write_file(fs::path(base) / " 123.5" / "photo.jpg", "p");
    remove_unheld_work_folders(base);
    remove_base_folder_unless_held(base);
    std::string text;
    if (!fs::exists(fs::path(base) / " 123.5" / "photo.jpg")) text += "the tmpfs was emptied; ";
    if (!fs::exists(fs::path(base) / " 7" / "keep.txt")) text += "the share was emptied; ";
    return text;
  });
  if (wrong == testing::kNoOwnMounts) GTEST_SKIP() << "mounting needs root";
  EXPECT_EQ(wrong, "");
  EXPECT_EQ(read_file(tmp / "share" / "keep.txt"), "precious");
}

// Read from the rows: the budget is 1100 times the package, at least 64 MiB, saturating at
// UINT64_MAX; a known free space caps it at free less a reserve of an eighth of free, at most 8
// MiB. So 10 MiB free keeps 10/8 MiB back, 3 GB free keeps 8 MiB back, and 0 free gives 0.
TEST(UnpackBudget, AMultipleOfThePackageNeverPastTheFreeSpace) {
  // MiB is binary and GB decimal, as the rows mix both.
  constexpr std::uint64_t MiB = 1 << 20, GB = 1000 * 1000 * 1000;
  struct Case {
    const char* name;
    std::uint64_t package;
    std::optional<std::uint64_t> free;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"tiny package, free space unknown", 13000, std::nullopt, 64 * MiB},
      {"tiny package, plenty of room", 13000, 100 * GB, 64 * MiB},
      // Less free than the old fixed margin: a small package still fits.
      {"tiny package, 200 MB free", 13000, 200 * MiB, 64 * MiB},
      {"tiny package, 10 MiB free", 13000, 10 * MiB, 10 * MiB - 10 * MiB / 8},
      {"nothing free", 13000, 0, 0},
      {"package of 20 MiB, plenty of room", 20 * MiB, 100 * GB, 1100 * 20 * MiB},
      {"big package, plenty of room", 2200 * MiB, 100 * GB, 100 * GB - 8 * MiB},
      {"big package, little room", 2200 * MiB, 3 * GB, 3 * GB - 8 * MiB},
      {"absurd size", UINT64_MAX / 2, std::nullopt, UINT64_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unpack_budget(c.package, c.free).bytes(), c.bytes) << c.name;
  }
  // space_needed asks 8 MiB more than the bytes: 100 MiB needs 108 MiB.
  EXPECT_EQ(UnpackBudget::space_needed(100 * MiB), 108 * MiB);
}

// Units are decimal (1 KB is 1000 bytes), sizes round up by default, and GB carries one decimal:
// 999999 bytes read "1000 KB", 2200000001 read "2.3 GB".
TEST(SizeText, RoundedInTheUnitThatFits) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0 KB"},
      {1, "1 KB"},
      {13000, "13 KB"},
      {999999, "1000 KB"},
      {1000000, "1 MB"},
      {250000001, "251 MB"},
      {2200000000, "2.2 GB"},
      {2200000001, "2.3 GB"},
      {12345678901234, "12345.7 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text) << bytes;
  // What is free is rounded down, so that it never reads as much as a size that is more.
  const std::pair<std::uint64_t, std::string> free_cases[] = {
      {999, "0 KB"},
      {999999, "999 KB"},
      {6999999, "6 MB"},
      {2299999999, "2.2 GB"},
      {12345678901234, "12345.6 GB"},
  };
  for (const auto& [bytes, text] : free_cases) {
    EXPECT_EQ(size_text(bytes, Rounding::kDown), text) << bytes;
  }
  // Needing a byte more than is free never reads as needing what is there.
  for (const std::uint64_t free : {5999999ull, 6000000ull, 6000001ull, 2200000000ull}) {
    EXPECT_NE(size_text(free + 1), size_text(free, Rounding::kDown)) << free;
  }
}

// Every file below folder, as "relative/path=content", in order.
std::vector<std::string> tree_of(const fs::path& folder) {
  // Only regular files are listed, so empty folders leave no trace; sorting makes the list
  // independent of iteration order.
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) {
      out.push_back(fs::relative(e.path(), folder).string() + "=" + read_file(e.path()));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

class Road : public ::testing::Test {
 protected:
  // tmp is a fresh TempDir for each test, so every test starts from its own creative tree and
  // base.
  void SetUp() override {
    write_file(tmp / "creative" / "config.xml", "<r/>");
    write_file(tmp / "creative" / "resource" / "p.png", "picture");
    base = tmp.str() + "/crypt_sys/";
    // The error code is dropped and the text kept, so tests can compare heard with a status's
    // zip_errors.
    archiver.on_error = [this](int, const std::string& text) { heard.push_back(text); };
  }

  PackStatus pack(const fs::path& folder, const std::string& target) {
    // Every package in these tests is packed with the password "secret".
    return pack_package(folder.string(), "secret", target, archiver, cipher);
  }

  TempDir tmp;
  std::string base;
  Archiver archiver;
  PackageCipher cipher;
  std::vector<std::string> heard;
};

TEST_F(Road, PackThenUnpackGivesTheTreeBackAndLeavesNoArchives) {
  const auto package = (tmp / "show.qmf").string();
  const PackStatus packed = pack(tmp / "creative", package);
  ASSERT_TRUE(packed.ok());
  // Nothing but the package is written beside it.
  std::set<std::string> beside;
  // A temporary archive left beside the package would show up in this set.
  for (const auto& e : fs::directory_iterator(tmp.path())) beside.insert(e.path().filename());
  EXPECT_EQ(beside, (std::set<std::string>{"creative", "show.qmf"}));

  const UnpackStatus unpacked = unpack_package(package, "secret", base, cipher, archiver);
  ASSERT_TRUE(unpacked.ok());
  // The work folder is made directly below base, whose trailing slash the path has lost.
  EXPECT_EQ(fs::path(unpacked.work_folder.path()).parent_path(), fs::path(tmp / "crypt_sys"));
  EXPECT_EQ(tree_of(unpacked.work_folder.path()), tree_of(tmp / "creative"));
  EXPECT_TRUE(heard.empty());
}

// Packages people hold stay readable whatever the current format: one written in each known
// format version (tests/fixtures/packages, made once by the writer of that version from the
// creative below, password "secret") still opens.
TEST_F(Road, APackageOfEveryKnownFormatVersionOpens) {
  const fs::path fixtures = fs::path(BRIGHTLOOM_SOURCE_DIR) / "tests" / "fixtures" / "packages";
  for (const PackageFormat& format : kPackageFormats) {
    const int version = format.version;
    SCOPED_TRACE(version);
    const fs::path package = fixtures / ("format" + std::to_string(version) + ".qmf");
    ASSERT_TRUE(fs::is_regular_file(package)) << "no package written in this version";
    // Byte 4, right after the four-byte "BLPK" signature, holds the format version.
    EXPECT_EQ(read_file(package)[4], static_cast<char>(version));
    const UnpackStatus s = unpack_package(package.string(), "secret", base, cipher, archiver);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(tree_of(s.work_folder.path()), tree_of(tmp / "creative"));
  }
  // What is written now is read by the entry of the current version.
  ASSERT_TRUE(pack(tmp / "creative", (tmp / "now.qmf").string()).ok());
  EXPECT_EQ(read_file(tmp / "now.qmf").substr(0, 5),
            std::string("BLPK") + static_cast<char>(kCurrentPackageFormat.version));
  ASSERT_NE(find_package_format(kCurrentPackageFormat.version), nullptr);
  // Version 1 has no entry in kPackageFormats, so it is not read.
  EXPECT_EQ(find_package_format(1), nullptr);
  EXPECT_TRUE(heard.empty());
}

TEST_F(Road, UnpackSaysWhichStepFailed) {
  ASSERT_TRUE(pack(tmp / "creative", (tmp / "show.qmf").string()).ok());
  write_file(tmp / "plain", "this is no ZIP archive");
  cipher.Password("secret");
  // junk.qmf is properly encrypted but holds no ZIP, so decryption passes and extraction fails.
  ASSERT_EQ(cipher.EncryptFile((tmp / "plain").string(), (tmp / "junk.qmf").string()), 0);
  fs::create_directory_symlink(tmp / "creative", tmp / "link");

  struct Case {
    const char* package;
    const char* password;
    std::string base;
    UnpackStatus::Failed failed;
  };
  // A wrong password and a missing file are both decryption failures; a base through a link fails
  // at the work folder step and leaves no work folder.
  const Case cases[] = {
      {"show.qmf", "other", base, UnpackStatus::Failed::kDecryption},
      {"missing.qmf", "secret", base, UnpackStatus::Failed::kDecryption},
      {"junk.qmf", "secret", base, UnpackStatus::Failed::kExtraction},
      {"show.qmf", "secret", tmp.str() + "/link/", UnpackStatus::Failed::kWorkFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    heard.clear();
    const UnpackStatus s =
        unpack_package((tmp / c.package).string(), c.password, c.base, cipher, archiver);
    EXPECT_EQ(s.failed, c.failed);
    if (c.failed == UnpackStatus::Failed::kWorkFolder) {
      EXPECT_EQ(s.work_folder.path(), "");
      EXPECT_EQ(s.fault.folder, tmp.str() + "/link");
      EXPECT_NE(unpack_fault_text(s).find("\"" + tmp.str() + "/link\" is a link"),
                std::string::npos)
          << unpack_fault_text(s);
      continue;
    }
    // Every other failure still leaves a made work folder, and no inner archive written in it.
    EXPECT_TRUE(fs::is_directory(s.work_folder.path()));
    EXPECT_FALSE(fs::exists(fs::path(s.work_folder.path()) / "tmpfile.zip"));
    // A cipher result is set only for the decryption failure.
    EXPECT_EQ(s.cipher_result != 0, c.failed == UnpackStatus::Failed::kDecryption);
    // The archiver's owner still hears every event, as it comes.
    EXPECT_EQ(s.zip_errors, heard);
    // Only the extraction failure carries archiver errors.
    EXPECT_EQ(s.zip_errors.empty(), c.failed != UnpackStatus::Failed::kExtraction);
  }
}

TEST_F(Road, FailedPackKeepsTheTargetAndTellsWhy) {
  const auto package = tmp / "out" / "show.qmf";
  // This package must come through every failed pack unchanged.
  write_file(package, "the package as it was");
  fs::create_directories(tmp / "out" / "a folder.qmf" / "inside");
  struct Case {
    const char* name;
    fs::path folder;
    fs::path target;
    PackStatus::Failed failed;
  };
  const Case cases[] = {
      {"source missing", tmp / "no such folder", package, PackStatus::Failed::kPacking},
      // The target cannot be written: the encryption's part failed, not the packing.
      {"target folder missing", tmp / "creative", tmp / "out" / "no folder" / "x.qmf",
       PackStatus::Failed::kEncryption},
      {"target is a folder", tmp / "creative", tmp / "out" / "a folder.qmf",
       PackStatus::Failed::kEncryption},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    const PackStatus s = pack(c.folder, c.target.string());
    EXPECT_EQ(s.failed, c.failed);
    EXPECT_EQ(s.zip_errors, heard);
    if (c.failed == PackStatus::Failed::kPacking) {
      // A packing failure explains itself through the archiver's text rather than the cipher's.
      EXPECT_NE(s.zip_error_text(), "");
    } else {
      EXPECT_NE(s.cipher_result, 0);
      // An encryption failure's text names the target it could not write.
      EXPECT_NE(s.cipher_text.find(c.target.string()), std::string::npos) << s.cipher_text;
    }
    EXPECT_EQ(read_file(package), "the package as it was");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp / "out")) left.insert(e.path().filename());
    // No temporary or partial file is left in out by any failed pack.
    EXPECT_EQ(left, (std::set<std::string>{"show.qmf", "a folder.qmf"}));
  }
}

// A package is extracted as it is decrypted: damage found part way is still a decryption
// failure, and the archiver says nothing of it.
TEST_F(Road, DamageAnywhereInABigPackageIsADecryptionFailure) {
  // A sealed chunk is what one chunk of plain bytes takes in the package; the body starts after
  // kHeader bytes.
  constexpr std::size_t kSealed = PackageCipher::kSealedChunkSize;
  constexpr std::size_t kHeader = PackageCipher::kHeaderSize;
  // Random bytes, as compressed media are: stored, so the package spans several chunks.
  std::string media(3 * PackageCipher::kChunkSize + 5000, '\0');
  std::mt19937 gen(7);
  for (char& c : media) c = static_cast<char>(gen());
  write_file(tmp / "creative" / "resource" / "a.mp3", media);
  write_file(tmp / "creative" / "resource" / "z.mp3", media.substr(0, 1000));
  const auto package = tmp / "show.qmf";
  ASSERT_TRUE(pack(tmp / "creative", package.string()).ok());
  const std::string good = read_file(package);
  // At least three whole sealed chunks and more, so every cut and swap below has chunks to work
  // on.
  ASSERT_GT(good.size(), kHeader + 3 * kSealed);
  // chunk(i) is the i-th sealed chunk, counting from 0 after the header.
  auto chunk = [&](std::size_t i) { return good.substr(kHeader + i * kSealed, kSealed); };

  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string flipped = good;
  // One bit flipped inside the second sealed chunk.
  flipped[kHeader + kSealed + 10] ^= 0x20;
  // In every row but the first, each remaining chunk is unchanged on its own, yet all must fail
  // decryption, so order, count and the end of the stream are checked too.
  const Case cases[] = {
      {"byte flipped in the second chunk", flipped},
      {"cut at the first chunk edge", good.substr(0, kHeader + kSealed)},
      {"cut at the third chunk edge", good.substr(0, kHeader + 3 * kSealed)},
      {"cut inside the last chunk", good.substr(0, good.size() - 1)},
      {"second and third chunks swapped", good.substr(0, kHeader + kSealed) + chunk(2) + chunk(1) +
                                              good.substr(kHeader + 3 * kSealed)},
      {"second chunk dropped",
       good.substr(0, kHeader + kSealed) + good.substr(kHeader + 2 * kSealed)},
      {"first chunk twice", good.substr(0, kHeader + kSealed) + good.substr(kHeader)},
      {"a byte glued on", good + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    write_file(tmp / "damaged.qmf", c.bytes);
    const UnpackStatus s =
        unpack_package((tmp / "damaged.qmf").string(), "secret", base, cipher, archiver);
    EXPECT_EQ(s.failed, UnpackStatus::Failed::kDecryption);
    EXPECT_NE(s.cipher_result, 0);
    EXPECT_TRUE(heard.empty()) << heard.front();
  }
  // The undamaged package still opens, so the failures above come from the damage alone.
  const UnpackStatus whole = unpack_package(package.string(), "secret", base, cipher, archiver);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(read_file(fs::path(whole.work_folder.path()) / "resource" / "a.mp3"), media);
}

// Stored media is read past libzip's CRC check (the package authenticates it): every size,
// around a chunk's edge too, must still come back byte for byte, beside deflated files.
TEST_F(Road, StoredAndDeflatedFilesOfAnySizeComeBackWhole) {
  const std::size_t chunk = PackageCipher::kChunkSize;
  std::vector<std::string> expected;
  // Empty and tiny files, and sizes one below, at and one past a chunk edge.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                 chunk - 1, chunk, chunk + 1, 2 * chunk + 7}) {
    // Random bytes are stored, text is deflated.
    std::string media(size, '\0'), text(size, '\0');
    std::mt19937 gen(static_cast<unsigned>(size));
    for (std::size_t i = 0; i < size; ++i) {
      media[i] = static_cast<char>(gen());
      // 13 is the length of "config words ", so the text repeats it.
      text[i] = "config words "[i % 13];
    }
    for (const auto& [ext, data] : {std::pair{".mp3", media}, std::pair{".txt", text}}) {
      const std::string name = "m" + std::to_string(size) + ext;
      write_file(tmp / "sizes" / name, data);
      // Built in tree_of's "name=content" form so the lists compare directly.
      expected.push_back(name + "=" + data);
    }
  }
  std::sort(expected.begin(), expected.end());
  const auto package = (tmp / "sizes.qmf").string();
  ASSERT_TRUE(pack(tmp / "sizes", package).ok());
  const UnpackStatus s = unpack_package(package, "secret", base, cipher, archiver);
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(tree_of(s.work_folder.path()) == expected);
}

// With no archive on disk, an entry of the inner archive's old name is a file like any other;
// the entries that would leave the work folder are still refused.
TEST_F(Road, EntriesStayInsideTheWorkFolder) {
  write_file(tmp / "evil" / "config.xml", "<r/>");
  write_file(tmp / "evil" / "tmpfile.zip", "just a file");
  const auto package = (tmp / "evil.qmf").string();
  ASSERT_TRUE(pack(tmp / "evil", package).ok());
  UnpackStatus s = unpack_package(package, "secret", base, cipher, archiver);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(read_file(fs::path(s.work_folder.path()) / "tmpfile.zip"), "just a file");

  // An archive made elsewhere, with entries that climb out, in a well-made package.
  const auto zip_path = tmp / "climb.zip";
  int error = 0;
  // The archive is written with libzip directly, so the climbing names reach the package as they
  // are.
  zip_t* z = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const char* name : {"config.xml", "../outside.txt", "/abs.txt", "a/../../up.txt"}) {
    // With freep 0 libzip reads the static "evil" without taking ownership; zip_file_add takes
    // over the source when it succeeds.
    zip_source_t* data = zip_source_buffer(z, "evil", 4, 0);
    ASSERT_GE(zip_file_add(z, name, data, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(z), 0);
  // Encrypted as a package without going through pack_package.
  ASSERT_EQ(cipher.EncryptFile(zip_path.string(), (tmp / "climb.qmf").string()), 0);
  heard.clear();
  s = unpack_package((tmp / "climb.qmf").string(), "secret", base, cipher, archiver);
  EXPECT_EQ(s.failed, UnpackStatus::Failed::kExtraction);
  // One error for each of the three climbing names.
  EXPECT_EQ(heard.size(), 3u);
  // The well-named entry is still extracted despite the refused ones.
  EXPECT_EQ(read_file(fs::path(s.work_folder.path()) / "config.xml"), "evil");
  EXPECT_FALSE(fs::exists(tmp / "crypt_sys" / "outside.txt"));
  EXPECT_FALSE(fs::exists(tmp / "crypt_sys" / "up.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
}

// A tmpfs of the given size mounted on a fresh folder while it lives, when the test may mount.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    // On failure mounted_ stays false and the test skips; the TempDir is still made.
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH detaches at once, so the TempDir can be removed afterwards even if something is
    // still open below it.
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  std::string str() const { return dir_.str(); }

 private:
  // Declared before mounted_ and built before the constructor's body, so the folder exists to
  // mount on and is removed only after the destructor unmounts it.
  TempDir dir_;
  bool mounted_ = false;
};

TEST_F(Road, APackageThatDoesNotFitTheTempFolderIsToldAsSuchAndNotExtracted) {
  SmallDisk disk("40m");
  if (!disk.mounted()) {
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  }
  const std::string small = (tmp / "small.qmf").string();
  ASSERT_TRUE(pack(tmp / "creative", small).ok());
  // Stored media, so the package is as big as what it unpacks to.
  write_file(tmp / "big" / "config.xml", "<r/>");
  write_file(tmp / "big" / "resource" / "film.mp3", "");
  // A 48 MiB file of zeros made by resizing.
  fs::resize_file(tmp / "big" / "resource" / "film.mp3", 48 << 20);
  const std::string big = (tmp / "big.qmf").string();
  ASSERT_TRUE(pack(tmp / "big", big).ok());

  // Nearly full: what is left is far below any fixed margin, and a small package still opens.
  write_file(fs::path(disk.str()) / "filler", std::string(37 << 20, 'x'));
  const std::string base = disk.str() + "/crypt_sys2/";
  const UnpackStatus opened = unpack_package(small, "secret", base, cipher, archiver);
  EXPECT_TRUE(opened.ok());
  EXPECT_TRUE(heard.empty());

  const UnpackStatus refused = unpack_package(big, "secret", base, cipher, archiver);
  EXPECT_EQ(refused.failed, UnpackStatus::Failed::kNoRoom);
  EXPECT_TRUE(heard.empty());
  // temp_path names the filesystem folder the base lives in, not the base itself.
  EXPECT_EQ(refused.temp_path, disk.str());
  EXPECT_GT(refused.space_needed, std::uint64_t{48} << 20);
  EXPECT_LT(refused.space_free, std::uint64_t{4} << 20);
  // The refused unpack still made a work folder, but wrote nothing into it.
  EXPECT_TRUE(fs::is_empty(refused.work_folder.path()));
  const std::string text = unpack_fault_text(refused);
  EXPECT_NE(text.find("The temp folder \"" + disk.str() + "\" is too small"), std::string::npos)
      << text;
  EXPECT_NE(text.find("it needs " + size_text(refused.space_needed) + " free there, and has " +
                      size_text(refused.space_free, Rounding::kDown) + "."),
            std::string::npos)
      << text;
}

// What the studio saves it opens again, however big or however well it deflates: a package
// past 2 GiB of media that does not deflate, and one of 2 GiB of zeros that deflates to 2 MB.
TEST_F(Road, APackagePastTwoGibibytesOpensAgain) {
  // 2 GiB plus 3 MiB plus 17 bytes: past 2^31 and no multiple of the 1 MiB block.
  const std::uint64_t size = (std::uint64_t{2} << 30) + (3 << 20) + 17;
  for (const bool media : {true, false}) {
    SCOPED_TRACE(media ? "media" : "zeros");
    write_file(tmp / "huge" / "config.xml", "<r/>");
    const fs::path film = tmp / "huge" / "resource" / "film.mp3";
    write_file(film, "");
    if (media) {
      // One random MiB over and over: the first block decides, and it does not deflate.
      std::string block(1 << 20, '\0');
      std::mt19937_64 gen(7);
      for (char& c : block) c = static_cast<char>(gen());
      std::ofstream out(film, std::ios::binary);
      // The last write is cut to what remains, 17 bytes.
      for (std::uint64_t done = 0; done < size; done += block.size()) {
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - done)));
      }
    } else {
      // Resizing an empty file fills it with zeros.
      fs::resize_file(film, size);
    }
    const std::string package = (tmp / "huge.qmf").string();
    ASSERT_TRUE(pack(tmp / "huge", package).ok());
    // The source is removed before unpacking so its space is free again.
    fs::remove_all(tmp / "huge");
    if (media) {
      ASSERT_GT(fs::file_size(package), std::uint64_t{2} << 30);
    } else {
      // Two GiB of zeros deflate to a package under 8 MiB.
      ASSERT_LT(fs::file_size(package), std::uint64_t{8} << 20);
    }

    const UnpackStatus s = unpack_package(package, "secret", base, cipher, archiver);
    ASSERT_TRUE(s.ok()) << (heard.empty() ? "" : heard.front());
    EXPECT_EQ(fs::file_size(fs::path(s.work_folder.path()) / "resource" / "film.mp3"), size);
    EXPECT_EQ(read_file(fs::path(s.work_folder.path()) / "config.xml"), "<r/>");
    // Each round removes its work folder and package so the next starts with the room it had.
    fs::remove_all(s.work_folder.path());
    fs::remove(package);
  }
}

TEST_F(Road, BatchesFromTwoFoldersMakeOneArchive) {
  write_file(tmp / "program" / "play", "player");
  write_file(tmp / "program" / "play.conf", "settings");
  write_file(tmp / "program" / "unlisted", "left out");
  write_file(tmp / "sys" / "default.yrk", "package");
  const auto archive = (tmp / "published.zip").string();
  write_file(archive, "an older file of that name");

  // Each batch is a folder and a "|"-separated list of names in it; unlisted is left out, and the
  // older file of the archive's name is replaced, as the tree below shows.
  ASSERT_TRUE(pack_archive(archiver,
                           {{(tmp / "program").string(), "play|play.conf"},
                            {(tmp / "sys").string(), "default.yrk"}},
                           archive)
                  .ok());

  // The archive is read back through the same Archiver's Extract, with "*" for every entry.
  archiver.ZipFileName = archive;
  archiver.FilesToProcess = "*";
  archiver.ExtractDirectory = (tmp / "out").string();
  fs::create_directory(tmp / "out");
  archiver.Extract();
  EXPECT_TRUE(heard.empty());
  // Files from both folders sit at the top of one archive, without folder prefixes.
  EXPECT_EQ(tree_of(tmp / "out"),
            (std::vector<std::string>{"default.yrk=package", "play.conf=settings", "play=player"}));
}

}  // namespace
}  // namespace brightloom
