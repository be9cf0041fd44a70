#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "common/package_maker.hpp"
#include "common/temp_dir.hpp"
#include "platform/archiver.hpp"
#include "platform/asking.hpp"
#include "platform/cipher.hpp"
#include "player/package.hpp"

namespace fs = std::filesystem;
using brightloom::testing::read_file;
using brightloom::testing::TempDir;
using brightloom::testing::write_file;

namespace brightloom {
namespace {

const PackagePasswords kPasswords{"editable-secret-0001", "published-secret-000000001"};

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

void make_package(const fs::path& folder, const fs::path& package, const std::string& password) {
  ASSERT_EQ(testing::make_package(folder, package.string(), password), "");
}

class OpenPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(tmp / "creative" / "config.xml", "<r><main_swf>m.swf</main_swf></r>");
    write_file(tmp / "creative" / "m.swf", "FWS");
    fs::create_directories(tmp / "creative" / "resource");
    temp_path = tmp.str() + "/";
    fs::create_directory(tmp / "crypt_sys2");
  }

  std::vector<std::string> open(const std::string& path) {
    ScopedAsker scoped(asker);
    ok = reader.open_package(path, temp_path);
    return asker.texts();
  }

  TempDir tmp;
  std::string temp_path;
  ScriptedAsker asker;
  PlayerPackage reader{kPasswords};
  bool ok = false;
};

TEST_F(OpenPackage, UnpacksEitherKindWithItsPassword) {
  for (const auto& [name, password] :
       {std::pair{"show.qmf", kPasswords.editable}, {"default.yrk", kPasswords.published}}) {
    make_package(tmp / "creative", tmp / name, password);
    PlayerPackage r{kPasswords};
    ScopedAsker scoped(asker);
    ASSERT_TRUE(r.open_package((tmp / name).string(), temp_path)) << name;
    EXPECT_EQ(read_file(fs::path(r.package_folder) / "config.xml"),
              "<r><main_swf>m.swf</main_swf></r>");
    EXPECT_TRUE(fs::is_directory(fs::path(r.package_folder) / "resource"));
    EXPECT_FALSE(fs::exists(fs::path(r.package_folder) / "tmpfile.zip"));
  }
  EXPECT_TRUE(asker.messages.empty());
}

TEST_F(OpenPackage, WrongKindMissingOrDamagedFileFailsToDecrypt) {
  make_package(tmp / "creative", tmp / "show.qmf", kPasswords.editable);
  fs::copy_file(tmp / "show.qmf", tmp / "renamed.yrk");
  fs::copy_file(tmp / "show.qmf", tmp / "mixed.Qmf");
  std::string bytes = read_file(tmp / "show.qmf");
  bytes[bytes.size() / 2] ^= 1;
  write_file(tmp / "tampered.qmf", bytes);
  write_file(tmp / "plain.qmf", "not a package at all");
  ASSERT_EQ(::mkfifo((tmp / "fifo.qmf").c_str(), 0600), 0);  // must not block
  for (const char* name :
       {"renamed.yrk", "mixed.Qmf", "tampered.qmf", "plain.qmf", "none.qmf", "fifo.qmf"}) {
    ScriptedAsker a;
    ScopedAsker scoped(a);
    PlayerPackage r{kPasswords};
    EXPECT_FALSE(r.open_package((tmp / name).string(), temp_path)) << name;
    ASSERT_FALSE(a.messages.empty()) << name;
    EXPECT_EQ(a.messages.back().text, "File not compatible. Decryption failed");
    EXPECT_EQ(a.messages.back().icon, Icon::kExclamation);
    EXPECT_FALSE(fs::exists(fs::path(r.package_folder) / "config.xml")) << name;
    EXPECT_FALSE(fs::exists(fs::path(r.package_folder) / "tmpfile.zip")) << name;
  }
}

TEST_F(OpenPackage, ExtractionErrorsAreShownThenReported) {
  // A valid cipher around a file that is no ZIP archive.
  write_file(tmp / "junk.zip", "this is no zip archive");
  PackageCipher cipher;
  cipher.Password(kPasswords.editable);
  ASSERT_EQ(cipher.EncryptFile((tmp / "junk.zip").string(), (tmp / "junk.qmf").string()), 0);
  const auto texts = open((tmp / "junk.qmf").string());
  EXPECT_FALSE(ok);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.front().rfind("Error: ", 0), 0u);
  EXPECT_EQ(asker.messages.back().text, "File was not extracted!");
  EXPECT_EQ(asker.messages.back().title, "Extract report");
  EXPECT_GE(reader.zip_error_count, 1);
  EXPECT_FALSE(fs::exists(fs::path(reader.package_folder) / "tmpfile.zip"));
}

}  // namespace
}  // namespace brightloom
