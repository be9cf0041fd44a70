/*
 * Tests swf_stage_color, which finds the background colour a SWF movie sets before its first frame
 * ends, and swf_file_stage_color, which does the same for a file. Helpers build movies in the
 * three SWF forms: plain bytes from make_swf, a zlib body behind "CWS" and an LZMA body behind
 * "ZWS". movie_of wraps hand-made tags in a minimal plain movie. The tables expect the first
 * colour tag before the first show-frame, and nothing when the bytes are cut short, damaged or no
 * movie at all.
 */
#include "platform/flash/swf_stage.hpp"

#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/temp_dir.hpp"
#include "tools/swf_writer.hpp"

namespace brightloom {
namespace {

// Little-endian, as SWF stores integers: 0x01020304 gives the bytes 04 03 02 01.
std::string u32(std::uint32_t value) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes += char(value >> shift & 0xff);
  return bytes;
}

std::string zlib_packed(const std::string& movie) {
  // The first 8 bytes (signature, version and the file length) stay plain; only the rest is
  // compressed.
  const std::string body = movie.substr(8);
  std::string packed(compressBound(body.size()), '\0');
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(body.data()), body.size());
  packed.resize(size);
  // Bytes 3 to 7 keep the version and the uncompressed file length of the plain movie.
  return "CWS" + movie.substr(3, 5) + packed;
}

// SWF's LZMA form: the ".lzma" stream's properties without its 8-byte size.
std::string lzma_packed(const std::string& movie) {
  const std::string body = movie.substr(8);
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_encoder(&stream, &options), LZMA_OK);
  // Room of body size plus 1024 bytes; the EXPECT on LZMA_STREAM_END below fails if the stream
  // does not fit.
  std::string alone(body.size() + 1024, '\0');
  stream.next_in = reinterpret_cast<const std::uint8_t*>(body.data());
  stream.avail_in = body.size();
  stream.next_out = reinterpret_cast<std::uint8_t*>(alone.data());
  stream.avail_out = alone.size();
  EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
  alone.resize(alone.size() - stream.avail_out);
  lzma_end(&stream);
  // A .lzma header is 5 property bytes followed by an 8-byte size, so the data starts at byte 13.
  const std::string data = alone.substr(13);
  // The plain 8 header bytes, the compressed length in 4 bytes, the 5 property bytes, then the
  // data.
  return "ZWS" + movie.substr(3, 5) + u32(static_cast<std::uint32_t>(data.size())) +
         alone.substr(0, 5) + data;
}

// A movie of one frame whose tags are given.
std::string movie_of(const std::string& tags) {
  const std::string stage = std::string{char(0x08), 0};  // a rectangle of 1-bit fields
  const std::string body = stage + std::string{0, 24, 1, 0} + tags;
  // The length field counts the whole file, the 8 header bytes included.
  return "FWS" + std::string{10} + u32(static_cast<std::uint32_t>(8 + body.size())) + body;
}

// SWF tag 1 shows a frame and tag 0 ends the movie; a colour tag (9) after either no longer
// counts.
const std::string kShowFrame = swf_tag(1, "");
const std::string kEnd = swf_tag(0, "");

TEST(SwfStage, ReadsTheColourTheFirstFrameSets) {
  SwfSpec spec;
  spec.background = {0x1b, 0x24, 0x3a};
  const std::string written = make_swf(spec);
  const std::string rgb = "\x12\x34\x56";
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::uint32_t> color;
  };
  // "zlib cut off after the colour" still yields the colour, so decompression need only reach the
  // colour tag; the cut LZMA and plain rows show that truncation before it gives nothing.
  const Case cases[] = {
      {"plain", written, 0x1b243a},
      {"zlib", zlib_packed(written), 0x1b243a},
      {"LZMA", lzma_packed(written), 0x1b243a},
      {"after a long tag", movie_of(swf_tag(77, std::string(300, 'x')) + swf_tag(9, rgb)),
       0x123456},
      {"the first of two", movie_of(swf_tag(9, rgb) + swf_tag(9, "\1\1\1")), 0x123456},
      {"none before the frame ends", movie_of(kShowFrame + swf_tag(9, rgb) + kEnd), std::nullopt},
      {"none at all", movie_of(kShowFrame + kEnd), std::nullopt},
      {"a colour tag cut short", movie_of(swf_tag(9, "\x12\x34")), std::nullopt},
      {"a tag longer than the movie", movie_of(swf_tag(77, std::string(70, 'x')).substr(0, 20)),
       std::nullopt},
      {"cut off in the header", written.substr(0, 10), std::nullopt},
      {"zlib cut off after the colour", zlib_packed(written).substr(0, 40), 0x1b243a},
      {"damaged zlib", "CWS" + written.substr(3, 5) + std::string(40, '\x55'), std::nullopt},
      {"damaged LZMA", "ZWS" + written.substr(3, 5) + std::string(40, '\x55'), std::nullopt},
      {"no movie", "this is no movie at all", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty optional is expected whenever no colour can be read; no row expects an error beyond
    // that.
    EXPECT_EQ(swf_stage_color(c.bytes), c.color);
  }
}

TEST(SwfStage, ReadsOnlyRegularFiles) {
  TempDir temp;
  SwfSpec spec;
  spec.background = {0x10, 0x20, 0x30};
  ASSERT_TRUE(write_swf((temp / "main.swf").string(), spec));
  EXPECT_EQ(swf_file_stage_color((temp / "main.swf").string()), 0x102030u);
  // A FIFO named like a movie must give no colour rather than be read.
  ASSERT_EQ(::mkfifo((temp / "pipe.swf").c_str(), 0600), 0);
  EXPECT_EQ(swf_file_stage_color((temp / "pipe.swf").string()), std::nullopt);
  EXPECT_EQ(swf_file_stage_color((temp / "missing.swf").string()), std::nullopt);
}

}  // namespace
}  // namespace brightloom
