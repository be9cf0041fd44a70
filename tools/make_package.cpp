// Packs a creative folder into an editable package: ZIP of the folder, encrypted with the
// editable-package password from a settings file.
// Usage: make_package <folder> <out.qmf> <settings file>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "package/package.hpp"
#include "support/settings.hpp"

namespace {

namespace fs = std::filesystem;

// Prints the message to stderr after the tool name and returns exit status 1, so main can end with
// a single `return fail(...)`.
int fail(const std::string& message) {
  std::fprintf(stderr, "make_package: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly three arguments are required; a wrong count exits with status 2, which sets usage
  // errors apart from the status 1 returned by fail.
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_package <folder> <out.qmf> <settings file>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string package = argv[2];
  const std::string settings = argv[3];

  std::error_code error;
  // The error_code overload returns false instead of throwing, so a missing path and an unreadable
  // path both get the same message.
  if (!fs::is_directory(folder, error)) {
    return fail("no such folder: " + folder);
  }
  if (!fs::is_regular_file(settings, error)) {
    return fail("no such settings file: " + settings);
  }
  brightloom::PackagePasswords passwords;
  brightloom::read_settings_file(settings, passwords);
  // An empty editable password is treated as absent, and the tool stops before creating any output
  // directory.
  if (passwords.editable.empty()) {
    return fail("no editable_password in " + settings);
  }

  // An absolute path always has a parent, so even a bare output file name leads to its directories
  // being created before packing.
  const fs::path target = fs::absolute(package, error);
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), error);
  }
  std::string zip_errors;
  brightloom::Archiver archiver;
  // Each report is appended as an indented "code: text" line, so a failure message lists every
  // report in the order it arrived.
  archiver.on_error = [&zip_errors](int code, const std::string& text) {
    zip_errors += "\n  " + std::to_string(code) + ": " + text;
  };
  std::string cipher_messages;
  brightloom::PackageCipher cipher;
  cipher.on_message = [&cipher_messages](int code, const std::string& text) {
    cipher_messages += "\n  " + std::to_string(code) + ": " + text;
  };
  const auto status =
      brightloom::pack_package(folder, passwords.editable, target.string(), archiver, cipher);
  // Only the messages collected for the failed stage are printed, and encryption failures also
  // show the cipher's result code; any other status exits with 0.
  if (status.failed == brightloom::PackStatus::Failed::kPacking) {
    return fail("cannot zip " + folder + zip_errors);
  }
  if (status.failed == brightloom::PackStatus::Failed::kEncryption) {
    return fail("cannot encrypt " + target.string() + " (error " +
                std::to_string(status.cipher_result) + ")" + cipher_messages);
  }
  return 0;
}
