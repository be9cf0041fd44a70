#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace brightloom::bench {

// Cheap generator; the content only has to look like media to deflate.
struct XorShift {
  uint64_t s;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

// Nearly random bytes with a few short runs, as in JPEG, PNG, MP3 or compressed SWF data:
// deflate wins a few percent at most.
inline void write_media(const std::filesystem::path& path, size_t size, uint64_t seed) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  XorShift gen{seed * 0x9E3779B97F4A7C15ull + 1};
  std::vector<char> block(64 * 1024);
  while (size > 0) {
    for (size_t i = 0; i < block.size(); i += 8) {
      const uint64_t v = gen.next();
      std::memcpy(&block[i], &v, 8);
    }
    for (int run = 0; run < 24; ++run) {
      const size_t at = gen.next() % (block.size() - 64);
      std::memset(&block[at], static_cast<int>(gen.next() & 0xff), 16 + gen.next() % 48);
    }
    const size_t n = std::min(size, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    size -= n;
  }
}

// A size from half of mean to one and a half times it, cycling with i.
inline size_t spread(size_t mean, int i) {
  return mean / 2 + mean * (i % 7) / 6;
}

}  // namespace brightloom::bench
