#pragma once

#include <filesystem>
#include <string>

#include "common/package_maker.hpp"
#include "common/temp_dir.hpp"
#include "support/settings.hpp"
#include "tools/swf_writer.hpp"

namespace brightloom::testing {

// A creative of one 320 x 240 movie (12.5 frames a second, 25 frames, version 10) and a title,
// packed as an editable package at work/"creative.qmf". Returns an empty text on success, else
// what went wrong.
inline std::string make_small_package(const std::filesystem::path& work) {
  SwfSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.frame_rate = 12.5;
  spec.frame_count = 25;
  spec.version = 10;
  const std::filesystem::path creative = work / "creative";
  write_file(creative / "config.xml",
             "<creative><main_swf>movie.swf</main_swf>"
             "<title type=\"title_image\">resource/title.png</title></creative>");
  write_file(creative / "movie.swf", make_swf(spec));
  write_file(creative / "resource" / "title.png", "png");
  return make_package(creative, (work / "creative.qmf").string(),
                      load_package_passwords().editable);
}

}  // namespace brightloom::testing
