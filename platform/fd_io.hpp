#pragma once

#include <cstddef>

namespace brightloom {

// Writes all of buf, retrying after signals; false on any write error.
bool write_full(int fd, const void* buf, std::size_t size);

}  // namespace brightloom
