/*
 * Tests how the player opens a package: a creative folder is packed and encrypted with one of two
 * passwords, then PlayerPackage::open_package decrypts and unpacks it under a temp path into
 * package_folder. A ScriptedAsker installed by ScopedAsker captures every message shown on the
 * way. The cases cover a good package of each kind, and files that must all be reported as a
 * failed decryption. They also cover a decryptable non-archive whose extraction errors come before
 * the report, unusable temp folders that must be named, and which settings password each kind
 * needs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/package_maker.hpp"
#include "common/temp_dir.hpp"
#include "platform/archiver.hpp"
#include "platform/asking.hpp"
#include "platform/cipher.hpp"
#include "player/package.hpp"

namespace fs = std::filesystem;

namespace brightloom {
namespace {

// Editable first, published second; the two values differ, so a package made with one cannot open
// under the other.
const PackagePasswords kPasswords{"editable-secret-0001", "published-secret-000000001"};

// The shared maker returns an empty string on success and its error text otherwise; an ASSERT in a
// void helper returns only from the helper, not from the calling test.
void make_package(const fs::path& folder, const fs::path& package, const std::string& password) {
  ASSERT_EQ(testing::make_package(folder, package.string(), password), "");
}

class OpenPackage : public ::testing::Test {
 protected:
  // Every test packs this creative: a config.xml naming m.swf, the movie, and an empty resource
  // folder; the base folder crypt_sys2 is made ahead of time by the test process itself.
  void SetUp() override {
    write_file(tmp / "creative" / "config.xml", "<r><main_swf>m.swf</main_swf></r>");
    write_file(tmp / "creative" / "m.swf", "FWS");
    fs::create_directories(tmp / "creative" / "resource");
    temp_path = tmp.str() + "/";
    fs::create_directory(tmp / "crypt_sys2");
  }

  // Opens path with the fixture's reader while the fixture's asker answers, keeps the result in ok
  // and returns the texts of the asker's messages.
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

// Each pass opens with a fresh reader; the unpacked folder must hold the original config and the
// resource folder, with no leftover tmpfile.zip, and no message may appear.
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
  // Flips the lowest bit of the middle byte, so the file keeps its length and only its content
  // changes.
  bytes[bytes.size() / 2] ^= 1;
  write_file(tmp / "tampered.qmf", bytes);
  write_file(tmp / "plain.qmf", "not a package at all");
  // A package of the first format: magic, version 1, salt, stream header, one sealed chunk.
  write_file(tmp / "version1.qmf", "BLPK\x01" + std::string(40, '\x5a') + std::string(300, '\x33'));
  ASSERT_EQ(::mkfifo((tmp / "fifo.qmf").c_str(), 0600), 0);  // must not block
  // Each name gets its own asker and reader, so the last message is from this open; none.qmf is
  // never created.
  for (const char* name : {"renamed.yrk", "mixed.Qmf", "tampered.qmf", "plain.qmf", "version1.qmf",
                           "none.qmf", "fifo.qmf"}) {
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

// The machine's faults are not the file's: each is told with the folder at fault and what is
// wrong with it, never as a failed decryption.
TEST_F(OpenPackage, AnUnusableTempFolderIsNamedWithWhatIsWrong) {
  make_package(tmp / "creative", tmp / "show.qmf", kPasswords.editable);
  // at_fault is appended to the temp path to give the folder the message must quote, and reason is
  // the text that must follow that quoted path.
  struct Case {
    const char* name;
    std::function<void(const fs::path& temp)> spoil;
    std::string at_fault;  // below the temp folder
    std::string reason;
  };
  // Handing a folder to another user needs chown, which only root may do, so that case runs only
  // as root.
  const bool root = ::geteuid() == 0;
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, "", "does not exist"},
      {"a file", [](const fs::path& t) { write_file(t, "x"); }, "", "is not a folder"},
      {"base folder a link",
       [this](const fs::path& t) {
         fs::create_directories(t);
         // The base folder becomes a link to the creative folder; the count at the end shows
         // nothing was written through it.
         fs::create_directory_symlink(tmp / "creative", t / "crypt_sys2");
       },
       "/crypt_sys2", "is a link, not a folder of its own"},
      {"base folder another user's",
       [root](const fs::path& t) {
         fs::create_directories(t / "crypt_sys2");
         if (root) ::chown((t / "crypt_sys2").c_str(), 65534, 65534);
       },
       "/crypt_sys2", "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!root && std::string(c.reason) == "belongs to another user") continue;
    const fs::path temp = tmp / (std::string("temp ") + c.name);
    c.spoil(temp);
    ScriptedAsker a;
    ScopedAsker scoped(a);
    PlayerPackage r{kPasswords};
    EXPECT_FALSE(r.open_package((tmp / "show.qmf").string(), temp.string() + "/"));
    // Exactly one message, the folder fault alone, and package_folder stays empty.
    ASSERT_EQ(a.messages.size(), 1u);
    const std::string& text = a.messages[0].text;
    EXPECT_NE(text.find("\"" + temp.string() + c.at_fault + "\" " + c.reason), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Decryption failed"), std::string::npos);
    EXPECT_EQ(a.messages[0].icon, Icon::kExclamation);
    EXPECT_EQ(r.package_folder, "");
  }
  // Nothing was made through the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "creative"), fs::directory_iterator()), 3);
}

// missing_password gives the settings key that the path's kind needs but lacks, or an empty
// string; each kind checks only its own password.
TEST(PlayerPasswords, EachKindNeedsItsOwnFromTheSettings) {
  struct Case {
    PackagePasswords passwords;
    const char* path;
    std::string missing;
  };
  const Case cases[] = {
      {{"", ""}, "show.qmf", "editable_password"},
      {{"", ""}, "default.yrk", "published_password"},
      {{"", "p"}, "show.qmf", "editable_password"},
      {{"", "p"}, "default.yrk", ""},  // a publication ships the published password alone
      {{"e", ""}, "show.QMF", ""},
      {{"", ""}, "show.zip", ""},  // no kind, no password: it fails as no package of ours
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlayerPackage(c.passwords).missing_password(c.path), c.missing) << c.path;
  }
}

}  // namespace
}  // namespace brightloom
