#include "support/command_line.hpp"

namespace brightloom {

std::string command_line_args(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) out += ' ';
    out += argv[i];
  }
  return out;
}

std::string path_from_command_line(const std::string& cmd) {
  if (cmd.find('"') == std::string::npos) return cmd;
  if (cmd.size() < 2) return {};
  return cmd.substr(1, cmd.size() - 2);
}

}  // namespace brightloom
