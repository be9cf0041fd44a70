/*
 * Writes an entire buffer to a descriptor, however many write calls it takes.
 */
#include "platform/fd_io.hpp"

#include <unistd.h>

#include <cerrno>

namespace brightloom {

bool write_full(int fd, const void* buf, std::size_t size) {
  auto p = static_cast<const char*>(buf);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      // A signal came before any byte went, so the same call is made again.
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace brightloom
