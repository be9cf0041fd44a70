#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace brightloom::fuzzing {

// A fresh folder under /tmp for one fuzz run, removed with everything in it when the run ends.
inline const std::string& scratch_folder(const char* name) {
  static const std::string folder = [name] {
    std::string pattern = std::string("/tmp/blfuzz-") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    return true;
  }();
  (void)cleanup;
  return folder;
}

}  // namespace brightloom::fuzzing
