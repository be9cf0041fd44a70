/*
 * Builds a minimal uncompressed SWF movie from a SwfSpec. make_swf first validates the spec, then
 * appends tags: file attributes for version 8 and later, the background colour, one square shape,
 * a PlaceObject2 and a ShowFrame for each frame, and finally End. It then puts the signature, file
 * length, stage rectangle, frame rate and frame count in front of those tags. Bit-packed records
 * go through BitWriter, little-endian integers go through put_u16 and put_u32, and swf_tag wraps
 * every tag body.
 */
#include "tools/swf_writer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace brightloom {
namespace {

// Coordinates are in twips, so a 550-pixel stage is 11000 twips wide.
constexpr int kTwipsPerPixel = 20;
// At 8191 pixels the stage is 163820 twips, which needs 19 bits per rectangle field and still fits
// the 5-bit width count.
constexpr int kMaxStagePixels = 8191;

constexpr std::uint16_t kTagEnd = 0;
constexpr std::uint16_t kTagShowFrame = 1;
constexpr std::uint16_t kTagDefineShape = 2;
constexpr std::uint16_t kTagSetBackgroundColor = 9;
constexpr std::uint16_t kTagPlaceObject2 = 26;
constexpr std::uint16_t kTagFileAttributes = 69;

// The shape is defined once under this id and placed at this one depth, so later frames move it
// instead of adding objects.
constexpr std::uint16_t kShapeId = 1;
constexpr std::uint16_t kDepth = 1;

// SWF packs most records as bit fields, most significant bit first, each record padded to a byte.
class BitWriter {
 public:
  // Writes the low count bits of value, highest first, and drops any bits above count;
  // unsigned_bits(5, 3) emits 1, 0, 1.
  void unsigned_bits(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      bit(((value >> i) & 1u) != 0);
    }
  }
  // The cast keeps the two's-complement pattern, so -3 in 3 bits is 101; count must come from
  // signed_width or the sign is lost.
  void signed_bits(std::int32_t value, int count) {
    unsigned_bits(static_cast<std::uint32_t>(value), count);
  }
  // Pads a partial byte with zeros on the right, so the bits 101 become 10100000; an already
  // complete byte adds nothing.
  void align() {
    if (used_ > 0) {
      bytes_.push_back(static_cast<char>(current_ << (8 - used_)));
      current_ = 0;
      used_ = 0;
    }
  }
  std::string take() {
    align();
    return std::move(bytes_);
  }

 private:
  // After eight bits the shift in align is zero, so the full byte is pushed unchanged.
  void bit(bool on) {
    current_ = static_cast<std::uint8_t>((current_ << 1) | (on ? 1 : 0));
    if (++used_ == 8) {
      align();
    }
  }

  std::string bytes_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

// Bits a two's-complement field needs to hold value, sign bit included.
int signed_width(std::int32_t value) {
  // For negative values ~value is the magnitude minus one, so -4 gives 3 and needs 3 bits, while 4
  // needs 4 bits and 0 needs 1 bit.
  const auto magnitude = static_cast<std::uint32_t>(value < 0 ? ~value : value);
  return std::bit_width(magnitude) + 1;
}

int signed_width(std::initializer_list<std::int32_t> values) {
  // Starting at 1 keeps zero values at a one-bit field.
  int width = 1;
  for (const auto value : values) {
    width = std::max(width, signed_width(value));
  }
  return width;
}

void put_u16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put_u32(std::string& out, std::uint32_t value) {
  put_u16(out, value & 0xffff);
  put_u16(out, value >> 16);
}

void put_rgb(std::string& out, const SwfColor& color) {
  out.push_back(static_cast<char>(color.red));
  out.push_back(static_cast<char>(color.green));
  out.push_back(static_cast<char>(color.blue));
}

// All four fields share the widest width needed; for a 550x400 stage, 11000 twips needs 14 bits
// plus a sign bit, so 15.
std::string rect(std::int32_t x_min, std::int32_t x_max, std::int32_t y_min, std::int32_t y_max) {
  const int width = signed_width({x_min, x_max, y_min, y_max});
  BitWriter bits;
  bits.unsigned_bits(static_cast<std::uint32_t>(width), 5);
  for (const auto value : {x_min, x_max, y_min, y_max}) {
    bits.signed_bits(value, width);
  }
  return bits.take();
}

std::string translate_matrix(std::int32_t x, std::int32_t y) {
  const int width = signed_width({x, y});
  BitWriter bits;
  bits.unsigned_bits(0, 1);  // no scale
  bits.unsigned_bits(0, 1);  // no rotation
  bits.unsigned_bits(static_cast<std::uint32_t>(width), 5);
  bits.signed_bits(x, width);
  bits.signed_bits(y, width);
  return bits.take();
}

// A square of side twips with its top-left corner at the shape's origin, one solid fill.
std::string define_square(std::int32_t side, const SwfColor& fill) {
  std::string body;
  put_u16(body, kShapeId);
  body += rect(0, side, 0, side);
  body.push_back(1);  // fill styles
  body.push_back(0);  // solid
  put_rgb(body, fill);
  body.push_back(0);  // line styles

  BitWriter bits;
  // One bit indexes fill style 1, and no bits are needed for line styles because there are none.
  bits.unsigned_bits(1, 4);  // fill index bits
  bits.unsigned_bits(0, 4);  // line index bits

  // Style change: move to (0, 0) and select fill 1 for the right side of the edges, which is
  // the inside of a clockwise outline.
  bits.unsigned_bits(0, 1);  // not an edge
  bits.unsigned_bits(0, 1);  // new styles
  bits.unsigned_bits(0, 1);  // line style
  bits.unsigned_bits(1, 1);  // fill style 1
  bits.unsigned_bits(0, 1);  // fill style 0
  bits.unsigned_bits(1, 1);  // move to
  // A 1-bit field holding 0 encodes each zero coordinate of the move to (0, 0).
  bits.unsigned_bits(1, 5);
  bits.signed_bits(0, 1);
  bits.signed_bits(0, 1);
  bits.unsigned_bits(1, 1);

  // Both +side and -side must fit; with side 2000, each needs 11 bits plus a sign bit, so 12.
  const int edge_width = signed_width({side, -side});
  const struct {
    bool vertical;
    std::int32_t delta;
  } edges[] = {{false, side}, {true, side}, {false, -side}, {true, -side}};
  for (const auto& edge : edges) {
    bits.unsigned_bits(1, 1);  // edge
    bits.unsigned_bits(1, 1);  // straight
    // Straight edges store their width minus 2; the largest side, 40940 twips, needs 17 bits,
    // which is 15, the most four bits hold.
    bits.unsigned_bits(static_cast<std::uint32_t>(edge_width - 2), 4);
    bits.unsigned_bits(0, 1);  // not a general line
    bits.unsigned_bits(edge.vertical ? 1 : 0, 1);
    bits.signed_bits(edge.delta, edge_width);
  }
  // A non-edge record with all five flags clear ends the shape.
  bits.unsigned_bits(0, 6);  // end of shape
  body += bits.take();
  return swf_tag(kTagDefineShape, body);
}

std::string place(bool first, std::int32_t x, std::int32_t y) {
  std::string body;
  // Flags: has matrix, plus has character on the first frame and move on the others.
  body.push_back(static_cast<char>(first ? 0x06 : 0x05));
  put_u16(body, kDepth);
  // Only the first frame names the shape to create at the depth; later frames move the object
  // already there.
  if (first) {
    put_u16(body, kShapeId);
  }
  body += translate_matrix(x, y);
  return swf_tag(kTagPlaceObject2, body);
}

void check(const SwfSpec& spec) {
  if (spec.width < 1 || spec.width > kMaxStagePixels || spec.height < 1 ||
      spec.height > kMaxStagePixels) {
    throw std::invalid_argument("SWF stage size out of range");
  }
  if (spec.frame_count < 1 || spec.frame_count > 0xffff) {
    throw std::invalid_argument("SWF frame count out of range");
  }
  // The rate must round to a nonzero 8.8 value: 0.001 fps gives lround(0.256) = 0 and is rejected,
  // 256 fps gives 65536 and is rejected, and NaN fails the first test.
  if (!(spec.frame_rate > 0.0) || std::lround(spec.frame_rate * 256.0) < 1 ||
      std::lround(spec.frame_rate * 256.0) > 0xffff) {
    throw std::invalid_argument("SWF frame rate out of range");
  }
  if (spec.version < 3 || spec.version > 0xff) {
    throw std::invalid_argument("SWF version out of range");
  }
}

}  // namespace

std::string swf_tag(std::uint16_t code, std::string_view body) {
  std::string out;
  if (body.size() < 0x3f) {
    // An empty ShowFrame body gives the header 1 << 6 = 0x0040, written as the bytes 40 00.
    put_u16(out, static_cast<std::uint32_t>(code << 6) | static_cast<std::uint32_t>(body.size()));
  } else {
    put_u16(out, static_cast<std::uint32_t>(code << 6) | 0x3f);
    put_u32(out, static_cast<std::uint32_t>(body.size()));
  }
  out.append(body);
  return out;
}

std::string make_swf(const SwfSpec& spec) {
  check(spec);
  const std::int32_t stage_width = spec.width * kTwipsPerPixel;
  const std::int32_t stage_height = spec.height * kTwipsPerPixel;
  // The side is a quarter of the shorter stage edge in whole pixels, at least one pixel; a 550x400
  // stage gives 100 pixels, which is 2000 twips.
  const std::int32_t side = std::max(1, std::min(spec.width, spec.height) / 4) * kTwipsPerPixel;

  std::string tags;
  if (spec.version >= 8) {
    // Every movie from version 8 on starts with its attributes; all off means an AVM1 movie.
    std::string flags;
    put_u32(flags, 0);
    tags += swf_tag(kTagFileAttributes, flags);
  }
  std::string background;
  put_rgb(background, spec.background);
  tags += swf_tag(kTagSetBackgroundColor, background);
  tags += define_square(side, spec.fill);

  const std::int32_t travel = stage_width - side;
  const std::int32_t top = (stage_height - side) / 2;
  for (int frame = 0; frame < spec.frame_count; ++frame) {
    // The step runs x from 0 to travel, so the last frame touches the right edge. With 24 frames,
    // frame 1 is at 9000 / 23 = 391 twips. The 64-bit product avoids overflow at large sizes.
    const std::int64_t x =
        spec.frame_count > 1 ? std::int64_t{travel} * frame / (spec.frame_count - 1) : 0;
    tags += place(frame == 0, static_cast<std::int32_t>(x), top);
    tags += swf_tag(kTagShowFrame, {});
  }
  tags += swf_tag(kTagEnd, {});

  std::string after_length = rect(0, stage_width, 0, stage_height);
  // Frame rate in 8.8 fixed point: 24 fps is stored as 6144.
  put_u16(after_length, static_cast<std::uint32_t>(std::lround(spec.frame_rate * 256.0)));
  put_u16(after_length, static_cast<std::uint32_t>(spec.frame_count));
  after_length += tags;

  std::string out = "FWS";
  out.push_back(static_cast<char>(spec.version));
  // The 8 counts the signature, the version byte and this length field, so the stored value is the
  // size of the whole file.
  put_u32(out, static_cast<std::uint32_t>(8 + after_length.size()));
  out += after_length;
  return out;
}

bool write_swf(const std::string& path, const SwfSpec& spec) {
  std::string bytes;
  try {
    bytes = make_swf(spec);
  } catch (const std::invalid_argument&) {
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The stream state after close turns a failure to open or to write into false.
  return static_cast<bool>(out);
}

}  // namespace brightloom
