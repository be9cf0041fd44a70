/*
 * Tests the sample package that is built into the project. The fixture decrypts it with the
 * editable password from the project's settings file, extracts it into a temporary folder and
 * parses its config.xml. Each test then walks the root element by child position: main_swf at 0,
 * then title_image, image, slider, sound and combo. It checks each entry's attributes, its stored
 * value and the files that value names.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.hpp"
#include "platform/archiver.hpp"
#include "platform/cipher.hpp"
#include "platform/xml.hpp"
#include "support/settings.hpp"

namespace brightloom {
namespace {

namespace fs = std::filesystem;

// Opens the built sample package the way the programs do: decrypt with the editable-package
// password, then extract everything.
class SamplePackage : public ::testing::Test {
 protected:
  void SetUp() override {
    PackagePasswords passwords;
    // Reads only the project's own settings file, so no user file on the test machine takes part.
    read_settings_file(BRIGHTLOOM_SETTINGS_FILE, passwords);
    ASSERT_FALSE(passwords.editable.empty());

    const std::string zip = (dir_ / "tmpfile.zip").string();
    PackageCipher cipher;
    cipher.Password(passwords.editable);
    // The test expects 0 from DecryptFile, and stops otherwise.
    ASSERT_EQ(cipher.DecryptFile(BRIGHTLOOM_SAMPLE_PACKAGE, zip), 0);

    std::vector<std::string> errors;
    Archiver archiver;
    // Collects the archiver's error texts instead of letting them pass unseen.
    archiver.on_error = [&errors](int, const std::string& text) { errors.push_back(text); };
    archiver.ZipFileName = zip;
    archiver.ExtractDirectory = folder_.string();
    archiver.Extract();
    // The streamed errors.front() is evaluated only when the assertion fails, so the list is then
    // not empty.
    ASSERT_TRUE(errors.empty()) << errors.front();
    fs::remove(zip);

    // Every test starts from this parsed config.xml.
    ASSERT_TRUE(config_.load((folder_ / "config.xml").string()));
  }

  // The document's first child must be the root element; RootComesFirstAndNamesTheMainMovie checks
  // that it is an element.
  XmlNode root() const { return config_.childNodes().item(0); }

  testing::TempDir dir_;
  fs::path folder_ = dir_ / "work";
  XmlDocument config_;
};

// Space, tab, CR and LF count; a stored value with any of them fails.
bool has_white_space(const std::string& text) {
  return text.find_first_of(" \t\r\n") != std::string::npos;
}

// Width and height from a PNG's header chunk.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
  // Reads four bytes as a big-endian number. bytes.at throws std::out_of_range on a file too short
  // to hold them.
  auto be32 = [&bytes](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    }
    return value;
  };
  // In the PNG layout, bytes 1 to 3 of the signature are "PNG", and the header chunk's type sits
  // at 12, with its width at 16 and its height at 20.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  return {be32(16), be32(20)};
}

TEST_F(SamplePackage, RootComesFirstAndNamesTheMainMovie) {
  ASSERT_EQ(root().nodeType(), kElementNode);
  const XmlNode main_swf = root().childNodes().item(0);
  EXPECT_EQ(main_swf.nodeName(), "main_swf");
  EXPECT_EQ(main_swf.text(), "main.swf");
  // A missing attribute tests false. The main_swf entry carries no type, unlike the entries after
  // it.
  EXPECT_FALSE(main_swf.attributes().getNamedItem("type"));

  // The movie is built from its source when the compiler is there; the committed one must be
  // that build, so that nothing else needs the compiler.
  const std::string movie = testing::read_file(folder_ / "main.swf");
  // Bytes 1 and 2 of an SWF are "WS" whether or not it is compressed; byte 0, which varies, is
  // left alone.
  EXPECT_EQ(movie.substr(1, 2), "WS");
  EXPECT_TRUE(movie == testing::read_file(fs::path(BRIGHTLOOM_SOURCE_DIR) / "assets" / "sample" /
                                          "main.swf"))
      << "assets/sample/main.swf is not the movie built from assets/sample_movie";
  EXPECT_TRUE(fs::is_directory(folder_ / "resource"));
}

TEST_F(SamplePackage, HoldsOneEntryOfEachKindInOrder) {
  const struct {
    const char* type;
    std::vector<const char*> attributes;
    bool value_is_file;
  } kinds[] = {
      {"title_image", {}, true},
      {"image", {"label", "desc", "default_value"}, true},
      {"slider", {"label", "desc", "min", "max", "default_value"}, false},
      {"sound", {"label", "desc", "default_value"}, true},
      {"combo", {"label", "desc"}, false},
  };
  const XmlNodeList entries = root().childNodes();
  // One more than the kinds, because item 0 is main_swf; that gives six children.
  ASSERT_EQ(entries.length(), std::size(kinds) + 1);

  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    const auto& kind = kinds[i];
    // Offset by one past main_swf, so kinds[0] is compared with item 1.
    const XmlNode entry = entries.item(i + 1);
    SCOPED_TRACE(kind.type);
    EXPECT_EQ(entry.attributes().getNamedItem("type").nodeValue(), kind.type);
    for (const char* name : kind.attributes) {
      EXPECT_FALSE(entry.attributes().getNamedItem(name).nodeValue().empty()) << name;
    }

    const XmlNodeList children = entry.childNodes();
    const bool combo = std::string(kind.type) == "combo";
    // A combo's option elements come first and its current value is the last child; every other
    // kind keeps its value as its first child.
    const XmlNode value = children.item(combo ? children.length() - 1 : 0);
    ASSERT_EQ(value.nodeType(), kTextNode);
    EXPECT_FALSE(value.nodeValue().empty());
    EXPECT_FALSE(has_white_space(value.nodeValue())) << "'" << value.nodeValue() << "'";
    if (kind.value_is_file) {
      // rfind with position 0 returning 0 means the value starts with "resource/".
      EXPECT_EQ(value.nodeValue().rfind("resource/", 0), 0u);
      EXPECT_TRUE(fs::is_regular_file(folder_ / value.nodeValue())) << value.nodeValue();
      const XmlNode default_value = entry.attributes().getNamedItem("default_value");
      if (default_value) {
        // Both value and default_value are paths relative to the extracted folder.
        EXPECT_TRUE(fs::is_regular_file(folder_ / default_value.nodeValue()));
      }
    }
  }
}

TEST_F(SamplePackage, SliderValuesAreWholeNumbersWithinBounds) {
  // Item 3 is the slider: main_swf 0, title_image 1, image 2.
  const XmlNode slider = root().childNodes().item(3);
  const auto number = [&slider](const char* name) {
    // std::stoi throws when the text has no leading number, and the exception fails the test.
    return std::stoi(slider.attributes().getNamedItem(name).nodeValue());
  };
  const int value = std::stoi(slider.childNodes().item(0).nodeValue());
  EXPECT_LE(number("min"), value);
  EXPECT_LE(value, number("max"));
  EXPECT_LE(number("min"), number("default_value"));
  EXPECT_LE(number("default_value"), number("max"));
}

TEST_F(SamplePackage, ComboSelectsOneOfItsOptions) {
  // Item 5 is the combo. At least two options plus the current value make at least three children.
  const XmlNodeList children = root().childNodes().item(5).childNodes();
  ASSERT_GE(children.length(), 3u);
  const std::string current = children.item(children.length() - 1).nodeValue();
  int matches = 0;
  // Stops before the last child, which is the current value and not an option.
  for (std::size_t i = 0; i + 1 < children.length(); ++i) {
    const XmlNode option = children.item(i);
    ASSERT_EQ(option.nodeType(), kElementNode);
    EXPECT_FALSE(option.attributes().getNamedItem("label").nodeValue().empty());
    const XmlNode stored = option.childNodes().item(0);
    ASSERT_EQ(stored.nodeType(), kTextNode);
    EXPECT_FALSE(has_white_space(stored.nodeValue()));
    // The movie paints its square in the chosen option's colour.
    EXPECT_TRUE(std::regex_match(stored.nodeValue(), std::regex("0x[0-9A-Fa-f]{6}")))
        << stored.nodeValue();
    matches += stored.nodeValue() == current ? 1 : 0;
  }
  // Exactly one option must hold the current value; two options with the same colour would count
  // 2.
  EXPECT_EQ(matches, 1);
}

TEST_F(SamplePackage, TitlePictureFillsTheTitlePanel) {
  // The title_image entry is item 1, and its text names the picture file.
  const XmlNode title = root().childNodes().item(1).childNodes().item(0);
  const auto [width, height] = png_size(testing::read_file(folder_ / title.nodeValue()));
  EXPECT_EQ(width, 609u);
  EXPECT_EQ(height, 177u);
}

}  // namespace
}  // namespace brightloom
