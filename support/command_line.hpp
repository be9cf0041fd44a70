#pragma once

#include <string>

namespace brightloom {

// The arguments after the program's name as one text, joined by blanks.
std::string command_line_args(int argc, char** argv);

// A command line that holds a double quote anywhere loses its first and last characters,
// wherever the quotes stand; one lone quote gives the empty text.
std::string path_from_command_line(const std::string& cmd);

}  // namespace brightloom
