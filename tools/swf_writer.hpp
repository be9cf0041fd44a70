#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brightloom {

struct SwfColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// A movie of one filled rectangle that slides from the left edge to the right edge of the stage,
// one step per frame, so that a player shows visible playback.
struct SwfSpec {
  int width = 550;  // stage size in pixels, 1 to 8191
  int height = 400;
  double frame_rate = 24.0;  // frames per second, stored as 8.8 fixed point, up to 255
  int frame_count = 24;      // 1 to 65535
  SwfColor background{0xff, 0xff, 0xff};
  SwfColor fill{0xe0, 0x40, 0x20};
  int version = 10;  // 3 to 255: PlaceObject2 came with version 3
};

// The bytes of an uncompressed ("FWS") SWF file. Throws std::invalid_argument for values outside
// the ranges above.
std::string make_swf(const SwfSpec& spec);

// Writes make_swf(spec) to path; false for values out of range or when the file cannot be written.
bool write_swf(const std::string& path, const SwfSpec& spec);

// One tag: code and length in the short header, or the long header when the body has 63 bytes or
// more.
std::string swf_tag(std::uint16_t code, std::string_view body);

}  // namespace brightloom
