#include "platform/flash/swf_stage.hpp"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>

#include "platform/file_io.hpp"

namespace brightloom {

namespace {

// The first frame's colour tag follows the header within a few bytes in every movie we know;
// a first frame that defines its pictures before it is cut off here.
constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kFileHeader = 8;   // signature, version, length
constexpr std::size_t kLzmaHeader = 17;  // and the packed length and LZMA's properties

constexpr unsigned kTagEnd = 0;
constexpr unsigned kTagShowFrame = 1;
constexpr unsigned kTagSetBackgroundColor = 9;

unsigned byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

std::string inflate_head(std::string_view packed) {
  std::string out(kHeadBytes, '\0');
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // A cut-off stream ends in an error after what it could give; that part is what we want.
  inflate(&stream, Z_SYNC_FLUSH);
  out.resize(out.size() - stream.avail_out);
  inflateEnd(&stream);
  return out;
}

// SWF's LZMA is LZMA1 with its five property bytes and no size: the ".lzma" header with the
// size unknown reads it.
std::string unlzma_head(std::string_view props, std::string_view packed) {
  std::string input(props);
  // The dictionary is allocated whole at the size the movie names; what we decode never
  // reaches further back than its own length.
  const std::uint32_t named = byte_at(props, 1) | byte_at(props, 2) << 8 | byte_at(props, 3) << 16 |
                              std::uint32_t{byte_at(props, 4)} << 24;
  const std::uint32_t dictionary = std::min<std::uint32_t>(named, kHeadBytes);
  for (int i = 0; i < 4; ++i) input[1 + i] = static_cast<char>(dictionary >> (8 * i) & 0xff);
  input.append(8, '\xff');
  input.append(packed);
  std::string out(kHeadBytes, '\0');
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) return {};
  stream.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
  stream.avail_in = input.size();
  stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  stream.avail_out = out.size();
  while (stream.avail_out > 0 && stream.avail_in > 0) {
    if (lzma_code(&stream, LZMA_RUN) != LZMA_OK) break;
  }
  out.resize(out.size() - stream.avail_out);
  lzma_end(&stream);
  return out;
}

// body: the movie after its 8-byte file header.
std::optional<std::uint32_t> first_frame_color(std::string_view body) {
  if (body.empty()) return std::nullopt;
  const std::size_t rect_bits = 5 + 4 * (byte_at(body, 0) >> 3);
  std::size_t at = (rect_bits + 7) / 8 + 4;  // the stage, frame rate and frame count
  while (at + 2 <= body.size()) {
    const unsigned head = byte_at(body, at) | byte_at(body, at + 1) << 8;
    at += 2;
    const unsigned code = head >> 6;
    std::size_t length = head & 0x3f;
    if (length == 0x3f) {
      if (at + 4 > body.size()) return std::nullopt;
      length = byte_at(body, at) | byte_at(body, at + 1) << 8 |
               std::size_t{byte_at(body, at + 2)} << 16 | std::size_t{byte_at(body, at + 3)} << 24;
      at += 4;
    }
    if (code == kTagSetBackgroundColor) {
      if (length < 3 || at + 3 > body.size()) return std::nullopt;
      return std::uint32_t{byte_at(body, at)} << 16 | byte_at(body, at + 1) << 8 |
             byte_at(body, at + 2);
    }
    if (code == kTagEnd || code == kTagShowFrame || length > body.size() - at) return std::nullopt;
    at += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> swf_stage_color(std::string_view bytes) {
  if (bytes.size() < kFileHeader) return std::nullopt;
  const std::string_view signature = bytes.substr(0, 3);
  if (signature == "FWS") return first_frame_color(bytes.substr(kFileHeader, kHeadBytes));
  if (signature == "CWS") return first_frame_color(inflate_head(bytes.substr(kFileHeader)));
  if (signature == "ZWS" && bytes.size() >= kLzmaHeader) {
    return first_frame_color(unlzma_head(bytes.substr(12, 5), bytes.substr(kLzmaHeader)));
  }
  return std::nullopt;
}

std::optional<std::uint32_t> swf_file_stage_color(const std::string& path) {
  const Fd fd = open_regular_file(path);
  if (!fd.valid()) return std::nullopt;
  // Packed movies give more than they take; their start is enough.
  std::string head(kLzmaHeader + kHeadBytes, '\0');
  const ssize_t filled = read_full(fd.get(), head.data(), head.size());
  head.resize(filled > 0 ? static_cast<std::size_t>(filled) : 0);
  return swf_stage_color(head);
}

}  // namespace brightloom
