// The open path of a hostile package: archive (optionally through the cipher) -> extraction into
// a work folder -> main-movie lookup -> removal of the base folder. Nothing may land outside the
// work folder, the movie must lie inside it, and nothing may be left after the removal.
//
// An input starting with 'E' is encrypted into a package and extracted from it as it is
// decrypted, as a package is opened (the fuzz build's key derivation is cheap); other inputs are
// read as the archive from memory. Decryption of arbitrary bytes has a target of its own.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz/scratch_folder.hpp"
#include "platform/archiver.hpp"
#include "platform/cipher.hpp"
#include "player/main_swf.hpp"
#include "support/paths.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "fuzz";
std::string root;  // holds "outside" and the temp path "temp/"

std::set<std::string> names_in(const std::string& path) {
  std::set<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

void write(const std::string& path, const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// The archive as the decrypting reader would hand it over.
class MemorySource : public brightloom::ArchiveSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::int64_t read_at(std::uint64_t offset, void* buf, std::size_t size) override {
    if (offset >= size_) return 0;
    const std::size_t n = std::min<std::uint64_t>(size, size_ - offset);
    std::memcpy(buf, data_ + offset, n);
    return static_cast<std::int64_t>(n);
  }
  bool failed() const override { return false; }
  // Half the inputs take each of the archiver's two ways of reading stored data.
  bool authenticated() const override { return size_ % 2 == 1; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "open path: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  root = brightloom::fuzzing::scratch_folder("open");
  fs::create_directories(root + "/outside/keep");
  write(root + "/outside/keep/victim.txt", reinterpret_cast<const std::uint8_t*>("precious"), 8);
  fs::create_directories(root + "/temp");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string temp = root + "/temp/";
  const std::string base = temp + "crypt_sys2";
  check(brightloom::make_private_folder(base), "base folder");
  const std::string work = base + "/ 70554.7511577606";
  check(fs::create_directory(work), "work folder");

  brightloom::Archiver zip;
  zip.FilesToProcess = "*";
  zip.ExtractDirectory = work;
  // Enough for every path through the extraction without writing gigabytes per input.
  zip.max_extract_bytes = 8 << 20;
  if (size > 0 && data[0] == 'E') {
    const std::string plain = root + "/plain.zip", package = root + "/show.qmf";
    write(plain, data + 1, size - 1);
    brightloom::PackageCipher cipher;
    cipher.Password(kPassword);
    check(cipher.EncryptFile(plain, package, true) == 0, "encryption");
    std::remove(plain.c_str());
    brightloom::PackageReader reader;
    check(cipher.open_package(package, reader) == 0, "decryption");
    zip.Extract(reader);
    check(!reader.failed() && reader.verify_rest() == 0, "decryption part way");
    std::remove(package.c_str());
  } else {
    MemorySource source(data, size);
    zip.Extract(source);
  }

  const brightloom::MainSwf found = brightloom::find_main_swf(work);
  if (found.status == brightloom::MainSwf::kFound) {
    std::error_code ec;
    const fs::path movie = fs::weakly_canonical(found.movie, ec);
    const fs::path folder = fs::canonical(work, ec);
    check(!ec, "main movie not resolvable");
    check(std::mismatch(folder.begin(), folder.end(), movie.begin(), movie.end()).first ==
              folder.end(),
          "main movie outside the work folder");
  }

  check(names_in(root) == std::set<std::string>{"outside", "temp"},
        "something beside the temp path");
  check(names_in(temp) == std::set<std::string>{"crypt_sys2"}, "something beside the base folder");
  check(names_in(base) == std::set<std::string>{" 70554.7511577606"},
        "something beside the work folder");
  check(names_in(root + "/outside") == std::set<std::string>{"keep"} &&
            names_in(root + "/outside/keep") == std::set<std::string>{"victim.txt"},
        "outside touched");

  brightloom::delete_folder(temp + "crypt_sys2");
  check(names_in(temp).empty(), "left behind after removal");
  return 0;
}
