#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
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
    return pack_package(folder.string(), (tmp / "pack.tmp").string(), "secret", target, archiver,
                        cipher);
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
  EXPECT_FALSE(fs::exists(tmp / "pack.tmp"));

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
    EXPECT_FALSE(fs::exists(fs::path(s.folder) / kInnerArchive));
    EXPECT_EQ(s.cipher_result != 0, c.failed == UnpackStatus::Failed::kDecryption);
    // The archiver's owner still hears every event, as it comes.
    EXPECT_EQ(s.zip_errors, heard);
    EXPECT_EQ(s.zip_errors.empty(), c.failed != UnpackStatus::Failed::kExtraction);
  }
}

TEST_F(Road, FailedPackKeepsTheTargetAndTellsWhy) {
  const auto package = tmp / "show.qmf";
  write_file(package, "the package as it was");

  const PackStatus packing = pack(tmp / "no such folder", package.string());
  EXPECT_EQ(packing.failed, PackStatus::Failed::kPacking);
  EXPECT_NE(packing.zip_error_text(), "");
  EXPECT_EQ(packing.zip_errors, heard);

  const PackStatus encryption = pack(tmp / "creative", (tmp / "no folder" / "x.qmf").string());
  EXPECT_EQ(encryption.failed, PackStatus::Failed::kEncryption);
  EXPECT_NE(encryption.cipher_result, 0);
  // The archive stays for the user to look at.
  EXPECT_TRUE(fs::exists(tmp / "pack.tmp"));
  EXPECT_EQ(read_file(package), "the package as it was");
}

TEST_F(Road, StaleArchiveFromAFailedRunIsNotAddedTo) {
  ASSERT_EQ(pack(tmp / "creative", (tmp / "no folder" / "x.qmf").string()).failed,
            PackStatus::Failed::kEncryption);
  ASSERT_TRUE(fs::exists(tmp / "pack.tmp"));

  write_file(tmp / "other" / "config.xml", "<other/>");
  const auto package = (tmp / "other.qmf").string();
  ASSERT_TRUE(pack(tmp / "other", package).ok());
  cipher.Password("secret");
  const UnpackStatus s = unpack_package(package, base, cipher, archiver);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(tree_of(s.folder), std::vector<std::string>{"config.xml=<other/>"});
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
