#include "player/report.hpp"

#include <cstdlib>
#include <fstream>

namespace brightloom {

void report(const std::string& line) {
  const char* file = std::getenv("BRIGHTLOOM_REPORT_FILE");
  if (!file || !*file) return;
  // Opened per line so that a reader sees every line as soon as it is written.
  std::ofstream out(file, std::ios::app);
  out << line << '\n';
}

}  // namespace brightloom
