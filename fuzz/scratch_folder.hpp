#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace brightloom::fuzzing {

// A fresh folder for one fuzz run, removed with everything in it when the run ends. In memory
// where the machine has /dev/shm: the package writer syncs every file it completes, which on a
// disk would take most of each run.
inline const std::string& scratch_folder(const char* name) {
  static const std::string folder = [name] {
    std::error_code ec;
    const char* base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/blfuzz-" + name + "-XXXXXX";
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
