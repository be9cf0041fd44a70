/*
 * Builds whole-file encryption and decryption under a stored password from the streaming package
 * writer and reader. Each entry point first goes through create_package or open_package, which
 * check the password and sodium_ready(). It then moves the data in buffers of kChunkSize. Input
 * and output failures are passed to on_message and also returned, while codes from create_package,
 * open_package and reader checks are returned without being reported here.
 */
#include "platform/cipher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace brightloom {

namespace {

// Reports only when a handler is set, and returns the code so that callers can return fail(...) in
// one step.
int report(const PackageCipher::MessageHandler& handler, int code, const std::string& text) {
  if (handler) handler(code, text);
  return code;
}

std::error_code last_error() {
  return {errno, std::generic_category()};
}

}  // namespace

int PackageCipher::create_package(const std::string& target, PackageWriter& writer) const {
  if (password_.empty()) return kNoPassword;
  if (!sodium_ready()) return kKeyDerivationFailed;
  return writer.prepare(target, password_);
}

int PackageCipher::open_package(const std::string& source, PackageReader& reader) const {
  if (password_.empty()) return kNoPassword;
  if (!sodium_ready()) return kKeyDerivationFailed;
  return reader.open(source, password_, on_message);
}

int PackageCipher::EncryptFile(const std::string& source, const std::string& target, bool) {
  auto fail = [this](int code, const std::string& text) { return report(on_message, code, text); };
  if (password_.empty()) return kNoPassword;
  // The source is opened before any writer exists, so a source that cannot be opened fails before
  // create_package is reached.
  const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    return fail(kCannotReadSource, file_failure_text("Cannot open", source, last_error()));
  }

  PackageWriter writer;
  if (const int result = create_package(target, writer)) return result;
  if (!writer.begin()) return fail(kCannotWriteTarget, writer.failure());
  std::vector<unsigned char> buffer(kChunkSize);
  for (;;) {
    const ssize_t n = read_full(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      return fail(kCannotReadSource, file_failure_text("Cannot read", source, last_error()));
    }
    if (n > 0 && !writer.write(buffer.data(), static_cast<std::size_t>(n))) {
      return fail(kCannotWriteTarget, writer.failure());
    }
    // A count below the buffer size ends the loop. A source whose size is an exact multiple of
    // kChunkSize ends with a zero-byte read, which writes nothing and then breaks.
    if (static_cast<std::size_t>(n) < buffer.size()) break;
  }
  // A nonzero commit result is reported together with the writer's failure text and then returned.
  if (const int result = writer.commit()) return fail(result, writer.failure());
  return kOk;
}

int PackageCipher::DecryptFile(const std::string& source, const std::string& target, bool) {
  PackageReader reader;
  if (const int result = open_package(source, reader)) return result;
  AtomicFile out(target);
  auto fail = [this, &target](const char* what, std::error_code error) {
    return report(on_message, kCannotWriteTarget, file_failure_text(what, target, error));
  };
  if (const auto error = out.open()) return fail("Cannot create", error);
  std::vector<unsigned char> buffer(kChunkSize);
  for (std::uint64_t offset = 0; offset < reader.size();) {
    const std::int64_t n = reader.read_at(offset, buffer.data(), buffer.size());
    // A read that yields no bytes before reader.size() is reached returns the reader's own error,
    // or kTruncated when the reader records none.
    if (n <= 0) return reader.result() != 0 ? reader.result() : kTruncated;
    if (const auto error = out.write(buffer.data(), static_cast<std::size_t>(n)))
      return fail("Cannot write", error);
    offset += static_cast<std::uint64_t>(n);
  }
  // verify_rest runs after every byte has been written to out but before out.commit(), so a failed
  // check returns without committing.
  if (const int result = reader.verify_rest()) return result;
  if (const auto error = out.commit()) return fail("Cannot write", error);
  return kOk;
}

}  // namespace brightloom
