#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/package_maker.hpp"
#include "common/scoped_env.hpp"
#include "common/temp_dir.hpp"
#include "platform/asking.hpp"
#include "platform/cipher.hpp"
#include "platform/xml.hpp"
#include "studio/startup.hpp"
#include "support/settings.hpp"

namespace brightloom::testing {

inline const std::filesystem::path kSample =
    std::filesystem::path(BRIGHTLOOM_SOURCE_DIR) / "assets" / "sample";

// The entries of a config.xml by element name: the value node's text (the last child for a
// choice).
inline std::map<std::string, std::string> values_in(const std::filesystem::path& config) {
  XmlDocument doc;
  EXPECT_TRUE(doc.load(config.string())) << config;
  std::map<std::string, std::string> values;
  for (const auto& entry : doc.documentElement().raw().children()) {
    const bool combo = std::string(entry.attribute("type").value()) == "combo";
    values[entry.name()] = (combo ? entry.last_child() : entry.first_child()).value();
  }
  return values;
}

inline ino_t inode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The package decrypted and extracted with password, below base; empty on failure.
inline std::filesystem::path unpack_to(const std::filesystem::path& package,
                                       const std::string& password,
                                       const std::filesystem::path& base) {
  PackageCipher cipher;
  Archiver archiver;
  const UnpackStatus s =
      unpack_package(package.string(), password, base.string() + "/", cipher, archiver);
  return s.ok() ? std::filesystem::path(s.work_folder.path()) : std::filesystem::path();
}

// The sample's values by element name as packed, and once every panel has been changed: the
// picks below, the slider at 8, the third choice.
inline const std::map<std::string, std::string> kSampleValues = {
    {"main_swf", "main.swf"}, {"title", "resource/title.png"}, {"picture", "resource/picture.png"},
    {"speed", "5"},           {"sound", "resource/sound.mp3"}, {"colour", "0xF07A28"}};
inline const std::map<std::string, std::string> kSampleChanged = {
    {"main_swf", "main.swf"}, {"title", "resource/title.png"}, {"picture", "resource/holiday.png"},
    {"speed", "8"},           {"sound", "resource/tune.mp3"},  {"colour", "0x3A7BFF"}};

// The picture and the sound the saving tests pick from outside the work folder.
inline void copy_sample_picks(const std::filesystem::path& elsewhere) {
  std::filesystem::create_directories(elsewhere);
  std::filesystem::copy_file(kSample / "resource" / "picture.png", elsewhere / "holiday.png");
  std::filesystem::copy_file(kSample / "resource" / "sound.mp3", elsewhere / "tune.mp3");
}

inline PackagePasswords shipped_passwords() {
  PackagePasswords p;
  read_settings_file(BRIGHTLOOM_SOURCE_DIR "/support/brightloom.conf", p);
  return p;
}

// Packs every file below folder and encrypts the archive, as saving does.
inline void pack_folder(const std::filesystem::path& folder, const std::filesystem::path& package,
                        const std::string& password) {
  ASSERT_EQ(make_package(folder, package.string(), password), "");
}

// Encrypts any file as a package would be, whatever it holds.
inline void encrypt_as_package(const std::filesystem::path& plain,
                               const std::filesystem::path& package, const std::string& password) {
  PackageCipher cipher;
  cipher.Password(password);
  ASSERT_EQ(cipher.EncryptFile(plain.string(), package.string()), 0);
}

inline const char* kSampleConfig =
    "<creative>\n"
    "  <main_swf>main.swf</main_swf>\n"
    "  <title type=\"title_image\">resource/title.png</title>\n"
    "  <picture type=\"image\" label=\"Picture\" desc=\"A picture.\" "
    "default_value=\"resource/picture.png\">resource/picture.png</picture>\n"
    "</creative>\n";

// A creative folder like the sample's: config.xml, the movie and a resource folder.
inline void write_creative(const std::filesystem::path& folder,
                           const std::optional<std::string>& config = kSampleConfig) {
  if (config) write_file(folder / "config.xml", *config);
  write_file(folder / "main.swf", "FWS movie bytes");
  write_file(folder / "resource" / "title.png", "title picture");
  write_file(folder / "resource" / "picture.png", "picture");
}

// A temp folder of its own, the temp path pointed into it (so "crypt_sys" lands there), a
// scripted asker titled like the program, and an empty startup_file.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(temp_path_);
    asker_.set_program_title("Brightloom Vantora");
    startup_file.clear();
  }
  void TearDown() override { startup_file.clear(); }

  std::filesystem::path crypt_sys() const { return temp_path_ / "crypt_sys"; }

  // A good editable package named name, made from a sample-like creative.
  std::filesystem::path good_package(const std::string& name = "show.qmf") {
    const auto folder = tmp_ / ("creative-" + name);
    write_creative(folder);
    const auto package = tmp_ / name;
    pack_folder(folder, package, passwords_.editable);
    return package;
  }

  TempDir tmp_;
  std::filesystem::path temp_path_ = tmp_ / "temp";
  ScopedEnv tmpdir_{"TMPDIR", temp_path_.string()};
  PackagePasswords passwords_ = shipped_passwords();
  ScriptedAsker asker_;
  ScopedAsker scoped_{asker_};
};

}  // namespace brightloom::testing
