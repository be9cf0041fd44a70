#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brightloom {

// The stage colour (0xRRGGBB) that a movie's first frame sets, read from the start of the
// movie's bytes: plain ("FWS"), zlib ("CWS") or LZMA ("ZWS"). None when the first frame sets
// none, when it is not within the part read, or when the bytes are no movie.
std::optional<std::uint32_t> swf_stage_color(std::string_view bytes);

// The same, read from the file at path; none for anything but a readable regular file.
std::optional<std::uint32_t> swf_file_stage_color(const std::string& path);

}  // namespace brightloom
