#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "package/package.hpp"

namespace fs = std::filesystem;
using brightloom::testing::read_file;
using brightloom::testing::TempDir;
using brightloom::testing::write_file;

namespace brightloom {
namespace {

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
  for (const auto& [path, choice] : cases) EXPECT_EQ(choose_password(path), choice) << path;
}

TEST(WorkFolderName, LeadingSpaceShortestFormAtMost15Digits) {
  const std::pair<float, std::string> cases[] = {
      {0.7055475f, " 70554.7511577606"},  {0.5f, " 50000"}, {0.123f, " 12300.0003397465"},
      {0.99999994f, " 99999.9940395355"}, {0.0f, " 0"},     {1e-7f, " 0.010000000116861"},
  };
  for (const auto& [r, name] : cases) EXPECT_EQ(work_folder_name(r), name) << r;
}

TEST(WorkFolder, FreshPrivateFoldersUnderOneBase) {
  TempDir tmp;
  const std::string base = tmp.str() + "/crypt_sys2/";
  ASSERT_TRUE(fs::create_directory(base));
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const auto f = make_work_folder(base);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.substr(0, base.size() + 1), base + " ");
    EXPECT_TRUE(seen.insert(f).second) << "reused " << f;
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(make_work_folder(tmp.str() + "/new/").empty());
  std::filesystem::create_directory_symlink(base, tmp / "link");
  EXPECT_TRUE(make_work_folder(tmp.str() + "/link/").empty());
}

// Every file below folder, as "relative/path=content", in order.
std::vector<std::string> tree_of(const fs::path& folder) {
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
  void SetUp() override {
    write_file(tmp / "creative" / "config.xml", "<r/>");
    write_file(tmp / "creative" / "resource" / "p.png", "picture");
    base = tmp.str() + "/crypt_sys/";
    archiver.on_error = [this](int, const std::string& text) { heard.push_back(text); };
  }

  PackStatus pack(const fs::path& folder, const std::string& target) {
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
  for (const auto& e : fs::directory_iterator(tmp.path())) beside.insert(e.path().filename());
  EXPECT_EQ(beside, (std::set<std::string>{"creative", "show.qmf"}));

  cipher.Password("secret");
  const UnpackStatus unpacked = unpack_package(package, base, cipher, archiver);
  ASSERT_TRUE(unpacked.ok());
  EXPECT_EQ(fs::path(unpacked.folder).parent_path(), fs::path(tmp / "crypt_sys"));
  EXPECT_EQ(tree_of(unpacked.folder), tree_of(tmp / "creative"));
  EXPECT_TRUE(heard.empty());
}

TEST_F(Road, UnpackSaysWhichStepFailed) {
  ASSERT_TRUE(pack(tmp / "creative", (tmp / "show.qmf").string()).ok());
  write_file(tmp / "plain", "this is no ZIP archive");
  cipher.Password("secret");
  ASSERT_EQ(cipher.EncryptFile((tmp / "plain").string(), (tmp / "junk.qmf").string()), 0);
  fs::create_directory_symlink(tmp / "creative", tmp / "link");

  struct Case {
    const char* package;
    const char* password;
    std::string base;
    UnpackStatus::Failed failed;
  };
  const Case cases[] = {
      {"show.qmf", "other", base, UnpackStatus::Failed::kDecryption},
      {"missing.qmf", "secret", base, UnpackStatus::Failed::kDecryption},
      {"junk.qmf", "secret", base, UnpackStatus::Failed::kExtraction},
      {"show.qmf", "secret", tmp.str() + "/link/", UnpackStatus::Failed::kWorkFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    heard.clear();
    cipher.Password(c.password);
    const UnpackStatus s = unpack_package((tmp / c.package).string(), c.base, cipher, archiver);
    EXPECT_EQ(s.failed, c.failed);
    if (c.failed == UnpackStatus::Failed::kWorkFolder) {
      EXPECT_EQ(s.folder, "");
      continue;
    }
    EXPECT_TRUE(fs::is_directory(s.folder));
    EXPECT_FALSE(fs::exists(fs::path(s.folder) / "tmpfile.zip"));
    EXPECT_EQ(s.cipher_result != 0, c.failed == UnpackStatus::Failed::kDecryption);
    // The archiver's owner still hears every event, as it comes.
    EXPECT_EQ(s.zip_errors, heard);
    EXPECT_EQ(s.zip_errors.empty(), c.failed != UnpackStatus::Failed::kExtraction);
  }
}

TEST_F(Road, FailedPackKeepsTheTargetAndTellsWhy) {
  const auto package = tmp / "out" / "show.qmf";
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
      {"target folder missing", tmp / "creative", tmp / "out" / "no folder" / "x.qmf",
       PackStatus::Failed::kPacking},
      // Everything written, but the finished file cannot take the target's place.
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
      EXPECT_NE(s.zip_error_text(), "");
    } else {
      EXPECT_TRUE(s.zip_errors.empty());
      EXPECT_NE(s.cipher_result, 0);
    }
    EXPECT_EQ(read_file(package), "the package as it was");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp / "out")) left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"show.qmf", "a folder.qmf"}));
  }
}

// A package is extracted as it is decrypted: damage found part way is still a decryption
// failure, and the archiver says nothing of it.
TEST_F(Road, DamageAnywhereInABigPackageIsADecryptionFailure) {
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
  ASSERT_GT(good.size(), kHeader + 3 * kSealed);
  auto chunk = [&](std::size_t i) { return good.substr(kHeader + i * kSealed, kSealed); };

  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string flipped = good;
  flipped[kHeader + kSealed + 10] ^= 0x20;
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
    cipher.Password("secret");
    const UnpackStatus s = unpack_package((tmp / "damaged.qmf").string(), base, cipher, archiver);
    EXPECT_EQ(s.failed, UnpackStatus::Failed::kDecryption);
    EXPECT_NE(s.cipher_result, 0);
    EXPECT_TRUE(heard.empty()) << heard.front();
  }
  cipher.Password("secret");
  const UnpackStatus whole = unpack_package(package.string(), base, cipher, archiver);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(read_file(fs::path(whole.folder) / "resource" / "a.mp3"), media);
}

// Stored media is read past libzip's CRC check (the package authenticates it): every size,
// around a chunk's edge too, must still come back byte for byte, beside deflated files.
TEST_F(Road, StoredAndDeflatedFilesOfAnySizeComeBackWhole) {
  const std::size_t chunk = PackageCipher::kChunkSize;
  std::vector<std::string> expected;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                 chunk - 1, chunk, chunk + 1, 2 * chunk + 7}) {
    // Random bytes are stored, text is deflated.
    std::string media(size, '\0'), text(size, '\0');
    std::mt19937 gen(static_cast<unsigned>(size));
    for (std::size_t i = 0; i < size; ++i) {
      media[i] = static_cast<char>(gen());
      text[i] = "config words "[i % 13];
    }
    for (const auto& [ext, data] : {std::pair{".mp3", media}, std::pair{".txt", text}}) {
      const std::string name = "m" + std::to_string(size) + ext;
      write_file(tmp / "sizes" / name, data);
      expected.push_back(name + "=" + data);
    }
  }
  std::sort(expected.begin(), expected.end());
  const auto package = (tmp / "sizes.qmf").string();
  ASSERT_TRUE(pack(tmp / "sizes", package).ok());
  cipher.Password("secret");
  const UnpackStatus s = unpack_package(package, base, cipher, archiver);
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(tree_of(s.folder) == expected);
}

// With no archive on disk, an entry of the inner archive's old name is a file like any other;
// the entries that would leave the work folder are still refused.
TEST_F(Road, EntriesStayInsideTheWorkFolder) {
  write_file(tmp / "evil" / "config.xml", "<r/>");
  write_file(tmp / "evil" / "tmpfile.zip", "just a file");
  const auto package = (tmp / "evil.qmf").string();
  ASSERT_TRUE(pack(tmp / "evil", package).ok());
  cipher.Password("secret");
  UnpackStatus s = unpack_package(package, base, cipher, archiver);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(read_file(fs::path(s.folder) / "tmpfile.zip"), "just a file");

  // An archive made elsewhere, with entries that climb out, in a well-made package.
  const auto zip_path = tmp / "climb.zip";
  int error = 0;
  zip_t* z = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const char* name : {"config.xml", "../outside.txt", "/abs.txt", "a/../../up.txt"}) {
    zip_source_t* data = zip_source_buffer(z, "evil", 4, 0);
    ASSERT_GE(zip_file_add(z, name, data, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(z), 0);
  ASSERT_EQ(cipher.EncryptFile(zip_path.string(), (tmp / "climb.qmf").string()), 0);
  heard.clear();
  s = unpack_package((tmp / "climb.qmf").string(), base, cipher, archiver);
  EXPECT_EQ(s.failed, UnpackStatus::Failed::kExtraction);
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_EQ(read_file(fs::path(s.folder) / "config.xml"), "evil");
  EXPECT_FALSE(fs::exists(tmp / "crypt_sys" / "outside.txt"));
  EXPECT_FALSE(fs::exists(tmp / "crypt_sys" / "up.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
}

TEST_F(Road, ASecondBatchAddsToTheArchiveJustMade) {
  write_file(tmp / "program" / "play", "player");
  write_file(tmp / "program" / "play.conf", "settings");
  write_file(tmp / "program" / "unlisted", "left out");
  write_file(tmp / "sys" / "default.yrk", "package");
  const auto archive = (tmp / "published.zip").string();
  write_file(archive, "an older file of that name");

  ASSERT_TRUE(pack_archive(archiver, (tmp / "program").string(), "play|play.conf", archive).ok());
  ASSERT_TRUE(pack_archive(archiver, (tmp / "sys").string(), "default.yrk", archive,
                           ArchiveStart::kAddToLast)
                  .ok());

  archiver.ZipFileName = archive;
  archiver.FilesToProcess = "*";
  archiver.ExtractDirectory = (tmp / "out").string();
  fs::create_directory(tmp / "out");
  archiver.Extract();
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(tree_of(tmp / "out"),
            (std::vector<std::string>{"default.yrk=package", "play.conf=settings", "play=player"}));
}

}  // namespace
}  // namespace brightloom
