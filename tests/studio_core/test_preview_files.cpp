#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "studio/editor_core.hpp"
#include "studio_core/editor_test_support.hpp"

namespace fs = std::filesystem;
using brightloom::testing::EditorTest;

namespace brightloom {
namespace {

class PreviewFiles : public EditorTest {};

// The files a preview may serve besides the movie's folder: the full paths that the picture and
// sound entries of positions 1 to 100 hold after the write-back.
TEST_F(PreviewFiles, AreTheFullPathsOfPictureAndSoundEntries) {
  const fs::path work = fs::canonical(tmp_.path()) / "work";
  write_file(work / "resource" / "a.png", "png");
  write_file(work / "resource" / "b.mp3", "mp3");
  write_file(tmp_ / "outside.png", "png");
  write_file(tmp_ / "picked.png", "png");
  write_file(tmp_ / "tune.mp3", "mp3");
  ASSERT_EQ(::mkfifo((tmp_ / "fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((work / "resource" / "fifo.mp3").c_str(), 0600), 0);
  const std::string w = work.string();
  std::string tune = (tmp_ / "tune.mp3").string();
  std::replace(tune.begin(), tune.end(), '/', '\\');

  EditorCore core(passwords_);
  core.temp_folder = w;
  std::string config = "<creative><main_swf>main.swf</main_swf>";
  struct Entry {
    const char* type;
    std::string value;
    bool expected;  // in the list, with "\" read as "/"
  };
  const std::vector<Entry> entries = {
      {"image", w + "/resource/a.png", true},
      {"sound", w + "/resource/b.mp3", true},
      {"image", (tmp_ / "picked.png").string(), true},  // picked, not imported yet
      {"sound", tune, true},
      // Only plain files are ever handed to the player.
      {"image", "/home/someone/Pictures/gone.png", false},
      {"image", (tmp_ / "fifo.png").string(), false},
      {"sound", w + "/resource/fifo.mp3", false},
      {"image", "resource/a.png", false},  // stored form: inside the movie's folder
      {"image", "NULL", false},
      {"sound", w + "/../outside.png", false},  // a package's "../" leads out of the work folder
      {"slider", "/5", false},
      {"combo", "/x", false},
      {"title_image", w + "/resource/a.png", false},
  };
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    config += std::string("<e type=\"") + e.type + "\">" + e.value + "</e>";
    const auto n = static_cast<std::int16_t>(i + 1);
    // Recorded as the walk records them; a title never is.
    core.stand(n, *find_panel_kind(e.type)).used = std::string(e.type) != "title_image";
    if (e.expected) {
      std::string path = e.value;
      std::replace(path.begin(), path.end(), '\\', '/');
      expected.push_back(path);
    }
  }
  // Position 101 has no slot: its panel is never written back, so its value is the package's.
  for (std::size_t i = entries.size() + 1; i <= 101; ++i) {
    config += "<e type=\"image\">" + (i == 101 ? std::string("/etc/passwd") : "NULL") + "</e>";
    core.stand(static_cast<std::int16_t>(i), *find_panel_kind("image")).used = i <= 100;
  }
  config += "</creative>";
  ASSERT_TRUE(core.config_doc.load_string(config));

  EXPECT_EQ(core.preview_files(), expected);
}

}  // namespace
}  // namespace brightloom
