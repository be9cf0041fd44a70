// Decrypts arbitrary bytes as a package: no crash, and a failure leaves nothing behind.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/scratch_folder.hpp"
#include "platform/cipher.hpp"

namespace {

// The seeds are encrypted with it, under the fuzz build's key derivation.
constexpr const char* kPassword = "fuzz";

std::string folder;

int entries_in(const std::string& path) {
  int n = 0;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* e = readdir(dir)) n += e->d_name[0] != '.' || e->d_name[1] > '.';
    closedir(dir);
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = brightloom::fuzzing::scratch_folder("cipher");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string package = folder + "/in.qmf";
  const std::string target = folder + "/tmpfile.zip";
  FILE* f = std::fopen(package.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  brightloom::PackageCipher cipher;
  cipher.Password(kPassword);
  const int result = cipher.DecryptFile(package, target, true);
  // The target exactly when decryption succeeded, and never a half-written file beside it.
  if (entries_in(folder) != (result == 0 ? 2 : 1)) std::abort();
  std::remove(target.c_str());
  std::remove(package.c_str());
  return 0;
}
