/*
 * Drives an atomic file through the archive sink's begin, write and commit calls, and turns each
 * error code into a failure text.
 */
#include "platform/file_sink.hpp"

namespace brightloom {

bool FileSink::fail(const char* what, std::error_code error) {
  // Only the first failure's text is kept, and write and commit then refuse at once.
  if (failure_.empty()) failure_ = std::string(what) + " \"" + target_ + "\": " + error.message();
  return false;
}

bool FileSink::begin() {
  if (const auto error = file_.open()) return fail("Cannot create", error);
  return true;
}

bool FileSink::write(const void* data, std::size_t size) {
  if (!failure_.empty()) return false;
  if (const auto error = file_.write(data, size)) return fail("Cannot write", error);
  return true;
}

bool FileSink::commit() {
  if (!failure_.empty()) return false;
  if (const auto error = file_.commit()) return fail("Cannot write", error);
  return true;
}

}  // namespace brightloom
