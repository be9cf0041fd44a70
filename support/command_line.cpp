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
  // The shell has unquoted the arguments already: a quote inside a name is part of the name.
  if (cmd.size() < 2 || cmd.front() != '"' || cmd.back() != '"') return cmd;
  return cmd.substr(1, cmd.size() - 2);
}

}  // namespace brightloom
