/*
 * Tests make_swf, swf_tag and write_swf by parsing their output with a reader kept in the test:
 * little-endian u16 and u32 helpers, a bit reader for packed rectangles and matrices, and
 * read_movie, which splits the header and the tag stream up to the first code 0 tag. A
 * parameterised suite checks, for each spec, the header fields, the tag order (FileAttributes from
 * version 8, background colour, shape, then one placement before each frame tag) and that the
 * placed square moves right until it ends at the stage edge. Further tests cover short and long
 * tag headers, writing to a file, and refusing specs that cannot be encoded.
 */
#include "tools/swf_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"

namespace brightloom {
namespace {

// An independent reader of the parts of the format the writer uses.
class BitReader {
 public:
  BitReader(const std::string& bytes, std::size_t offset) : bytes_(bytes), byte_(offset) {}

  // Takes bits most significant first, starting at the high bit of the current byte, and steps to
  // the next byte after eight; throws out_of_range instead of reading past the string.
  std::uint32_t unsigned_bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (byte_ >= bytes_.size()) throw std::out_of_range("read past the end");
      const auto byte = static_cast<std::uint8_t>(bytes_[byte_]);
      value = (value << 1) | ((byte >> (7 - bit_)) & 1u);
      if (++bit_ == 8) {
        bit_ = 0;
        ++byte_;
      }
    }
    return value;
  }
  // Sign extension by flipping the sign bit and subtracting it: with count 5, raw 30 (11110) xor
  // 16 gives 14, minus 16 gives -2; raw 14 (01110) gives 30 - 16 = 14.
  std::int32_t signed_bits(int count) {
    const std::uint32_t raw = unsigned_bits(count);
    const std::uint32_t sign = 1u << (count - 1);
    return static_cast<std::int32_t>((raw ^ sign)) - static_cast<std::int32_t>(sign);
  }
  // Offset of the next whole byte.
  std::size_t aligned() const { return bit_ == 0 ? byte_ : byte_ + 1; }

 private:
  // Held by reference, so the string must outlive the reader.
  const std::string& bytes_;
  std::size_t byte_;
  int bit_ = 0;
};

// Little-endian: the byte at at is the low half; at() throws out_of_range on a string too short.
std::uint32_t u16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes.at(at)) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(at + 1))) << 8;
}

std::uint32_t u32(const std::string& bytes, std::size_t at) {
  return u16(bytes, at) | u16(bytes, at + 2) << 16;
}

struct Rect {
  std::int32_t x_min, x_max, y_min, y_max;
  std::size_t end;
};

// A rectangle is a 5-bit field width, then four signed fields of that width in the order x min, x
// max, y min, y max; end is the first byte after padding to a whole byte. With width 14, 5 + 56 =
// 61 bits take 8 bytes.
Rect read_rect(const std::string& bytes, std::size_t at) {
  BitReader bits(bytes, at);
  const int width = static_cast<int>(bits.unsigned_bits(5));
  Rect rect{};
  rect.x_min = bits.signed_bits(width);
  rect.x_max = bits.signed_bits(width);
  rect.y_min = bits.signed_bits(width);
  rect.y_max = bits.signed_bits(width);
  rect.end = bits.aligned();
  return rect;
}

struct Tag {
  std::uint32_t code;
  std::string body;
};

struct Movie {
  std::string signature;
  int version = 0;
  std::uint32_t file_length = 0;
  Rect stage{};
  double frame_rate = 0;
  std::uint32_t frame_count = 0;
  std::vector<Tag> tags;
  std::size_t tags_end = 0;
};

// Reads a 3-byte signature, a version byte, a 32-bit length, the stage rectangle from offset 8,
// then a 16-bit frame rate in 8.8 fixed point and a 16-bit frame count. Each tag header keeps the
// length in its low 6 bits and the code above them; length 0x3f means a 32-bit length follows. A
// header of 0x0243 thus gives code 9, length 3.
Movie read_movie(const std::string& bytes) {
  Movie movie;
  movie.signature = bytes.substr(0, 3);
  movie.version = static_cast<std::uint8_t>(bytes.at(3));
  movie.file_length = u32(bytes, 4);
  movie.stage = read_rect(bytes, 8);
  std::size_t at = movie.stage.end;
  // 8.8 fixed point: 0x1800 / 256 gives 24 frames a second.
  movie.frame_rate = u16(bytes, at) / 256.0;
  movie.frame_count = u16(bytes, at + 2);
  at += 4;
  while (at < bytes.size()) {
    const std::uint32_t header = u16(bytes, at);
    at += 2;
    std::uint32_t length = header & 0x3f;
    if (length == 0x3f) {
      length = u32(bytes, at);
      at += 4;
    }
    // substr clamps a length that runs past the end, so a truncated last body comes back short
    // rather than throwing.
    movie.tags.push_back({header >> 6, bytes.substr(at, length)});
    at += length;
    // Stops at the first code 0 tag, so tags_end tells whether any bytes follow it.
    if (movie.tags.back().code == 0) break;
  }
  movie.tags_end = at;
  return movie;
}

// Horizontal position of the placed shape, from the matrix of a PlaceObject2 body.
std::int32_t placed_x(const std::string& body) {
  // Bit 1 of the flags byte marks a character id. The matrix follows the flags byte and the 16-bit
  // depth, plus a 16-bit character id when present, hence offset 5 or 3. With the scale and
  // rotation flags required clear, the next 5 bits are the translate width and the first translate
  // field is x.
  const bool has_character = (body.at(0) & 0x02) != 0;
  BitReader bits(body, has_character ? 5 : 3);
  EXPECT_EQ(bits.unsigned_bits(1), 0u) << "scale";
  EXPECT_EQ(bits.unsigned_bits(1), 0u) << "rotation";
  const int width = static_cast<int>(bits.unsigned_bits(5));
  return bits.signed_bits(width);
}

struct MovieCase {
  const char* name;
  SwfSpec spec;
};

// Lets gtest name a failing case by its name instead of dumping its bytes.
void PrintTo(const MovieCase& movie_case, std::ostream* out) {
  *out << movie_case.name;
}

class SwfWriterMovies : public ::testing::TestWithParam<MovieCase> {};

TEST_P(SwfWriterMovies, HeaderAndTagsReadBack) {
  const SwfSpec& spec = GetParam().spec;
  const std::string bytes = make_swf(spec);
  const Movie movie = read_movie(bytes);

  EXPECT_EQ(movie.signature, "FWS");
  EXPECT_EQ(movie.version, spec.version);
  EXPECT_EQ(movie.file_length, bytes.size());
  EXPECT_EQ(movie.stage.x_min, 0);
  EXPECT_EQ(movie.stage.y_min, 0);
  // Stage sizes are in twentieths of a pixel: a width of 550 gives x max 11000.
  EXPECT_EQ(movie.stage.x_max, spec.width * 20);
  EXPECT_EQ(movie.stage.y_max, spec.height * 20);
  // Half of one 1/256 step, so the written rate must be the nearest 8.8 value, as for 29.97.
  EXPECT_NEAR(movie.frame_rate, spec.frame_rate, 0.5 / 256);
  EXPECT_EQ(movie.frame_count, static_cast<std::uint32_t>(spec.frame_count));

  ASSERT_FALSE(movie.tags.empty());
  EXPECT_EQ(movie.tags.back().code, 0u) << "ends with End";
  EXPECT_EQ(movie.tags_end, bytes.size()) << "nothing after End";

  std::size_t next = 0;
  // From version 8 the first tag must be FileAttributes; earlier versions start straight with the
  // background.
  if (spec.version >= 8) {
    EXPECT_EQ(movie.tags.at(next++).code, 69u) << "FileAttributes first";
  }
  const Tag& background = movie.tags.at(next++);
  EXPECT_EQ(background.code, 9u);
  // The background body is exactly three bytes: red, green, blue.
  EXPECT_EQ(background.body, std::string({static_cast<char>(spec.background.red),
                                          static_cast<char>(spec.background.green),
                                          static_cast<char>(spec.background.blue)}));

  const Tag& shape = movie.tags.at(next++);
  ASSERT_EQ(shape.code, 2u);
  // The shape body starts with a 16-bit id, then its bounds rectangle, whose width is the square's
  // side in twentieths.
  const Rect bounds = read_rect(shape.body, 2);
  const std::int32_t side = bounds.x_max - bounds.x_min;
  EXPECT_GT(side, 0);
  const std::size_t fill_at = bounds.end;
  // Right after the bounds: a fill style count of 1, fill type 0 (solid), then the fill colour as
  // RGB.
  EXPECT_EQ(shape.body.substr(fill_at, 5),
            std::string({1, 0, static_cast<char>(spec.fill.red), static_cast<char>(spec.fill.green),
                         static_cast<char>(spec.fill.blue)}));

  std::vector<std::int32_t> xs;
  int shown = 0;
  // Walks every tag except the final End; a frame tag must come when exactly one more placement
  // than frames seen exists, so placements and frames alternate, starting with a placement.
  for (; next + 1 < movie.tags.size(); ++next) {
    const Tag& tag = movie.tags[next];
    if (tag.code == 26) {
      xs.push_back(placed_x(tag.body));
    } else {
      EXPECT_EQ(tag.code, 1u);
      EXPECT_EQ(xs.size(), static_cast<std::size_t>(shown + 1)) << "one placement per frame";
      ++shown;
    }
  }
  EXPECT_EQ(shown, spec.frame_count);
  ASSERT_EQ(xs.size(), static_cast<std::size_t>(spec.frame_count));
  EXPECT_EQ(xs.front(), 0);
  if (spec.frame_count > 1) {
    // The last placement puts the square's right side on the stage's right edge, and positions
    // never move left on the way.
    EXPECT_EQ(xs.back() + side, spec.width * 20) << "the square ends at the right edge";
    for (std::size_t i = 1; i < xs.size(); ++i) {
      EXPECT_GE(xs[i], xs[i - 1]);
    }
    EXPECT_GT(xs.back(), xs.front());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Specs, SwfWriterMovies,
    ::testing::Values(
        MovieCase{"Sample", {550, 400, 24, 48, {0x1b, 0x24, 0x3a}, {0xf0, 0x7a, 0x28}, 10}},
        // 53 bits of stage rectangle: the last byte is padded.
        MovieCase{"OddRectBits", {100, 100, 12, 3, {0, 0, 0}, {0xff, 0xff, 0}, 6}},
        MovieCase{"FractionalRate", {640, 480, 29.97, 90, {0, 0, 0x40}, {0x20, 0xc0, 0x40}, 8}},
        MovieCase{"Smallest", {1, 1, 1, 1, {1, 2, 3}, {4, 5, 6}, 3}},
        MovieCase{"Largest", {8191, 8191, 255, 700, {0xff, 0xff, 0xff}, {0, 0, 0}, 32}}),
    [](const ::testing::TestParamInfo<MovieCase>& info) { return info.param.name; });

// Lengths up to 62 fit in the 6-bit length field; from 63 the field holds 0x3f and a 32-bit length
// follows, so the cases sit on both sides of that boundary and well past it.
TEST(SwfWriter, TagHeaderShortBelow63BytesLongFrom63) {
  const struct {
    std::uint16_t code;
    std::size_t length;
    std::string header;
  } cases[] = {
      {1, 0, std::string("\x40\x00", 2)},
      {9, 3, std::string("\x43\x02", 2)},
      {2, 62, std::string("\xbe\x00", 2)},
      {2, 63, std::string("\xbf\x00\x3f\x00\x00\x00", 6)},
      {26, 300, std::string("\xbf\x06\x2c\x01\x00\x00", 6)},
      {69, 70000, std::string("\x7f\x11\x70\x11\x01\x00", 6)},
  };
  for (const auto& c : cases) {
    const std::string body(c.length, 'x');
    const std::string tag = swf_tag(c.code, body);
    EXPECT_EQ(tag.substr(0, c.header.size()), c.header) << "code " << c.code << ", " << c.length;
    EXPECT_EQ(tag.substr(c.header.size()), body);
  }
}

TEST(SwfWriter, WritesTheMovieToAFile) {
  testing::TempDir dir;
  const SwfSpec spec{320, 240, 30, 10, {0, 0, 0}, {0xff, 0, 0}, 10};
  const auto path = dir / "movie.swf";
  ASSERT_TRUE(write_swf(path.string(), spec));
  EXPECT_EQ(testing::read_file(path), make_swf(spec));
  // A folder that does not exist is not created: write_swf reports false.
  EXPECT_FALSE(write_swf((dir / "missing" / "movie.swf").string(), spec));
}

TEST(SwfWriter, RefusesSpecsItCannotEncode) {
  // good is a default SwfSpec; each case changes one field of it, so the refusal comes from that
  // field alone. A rate of 256 does not fit the 8 integer bits of 8.8.
  const SwfSpec good;
  const struct {
    const char* what;
    SwfSpec spec;
  } cases[] = {
      {"zero width",
       [&] {
         auto s = good;
         s.width = 0;
         return s;
       }()},
      {"too high",
       [&] {
         auto s = good;
         s.height = 8192;
         return s;
       }()},
      {"no frames",
       [&] {
         auto s = good;
         s.frame_count = 0;
         return s;
       }()},
      {"too many frames",
       [&] {
         auto s = good;
         s.frame_count = 65536;
         return s;
       }()},
      {"zero rate",
       [&] {
         auto s = good;
         s.frame_rate = 0;
         return s;
       }()},
      {"rate past 8.8",
       [&] {
         auto s = good;
         s.frame_rate = 256;
         return s;
       }()},
      {"version 2",
       [&] {
         auto s = good;
         s.version = 2;
         return s;
       }()},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    EXPECT_THROW(make_swf(c.spec), std::invalid_argument) << c.what;
    const auto path = dir / "refused.swf";
    EXPECT_FALSE(write_swf(path.string(), c.spec)) << c.what;
    // A refused spec leaves no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
  }
}

}  // namespace
}  // namespace brightloom
