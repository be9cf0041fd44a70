#pragma once

#include <string>

namespace brightloom {

// The arguments after the program's name as one text, joined by blanks.
std::string command_line_args(int argc, char** argv);

// A command line that begins and ends with a double quote loses them; any other, a lone quote
// included, stays as it is.
std::string path_from_command_line(const std::string& cmd);

}  // namespace brightloom
