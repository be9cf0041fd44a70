#pragma once

#include <string>

namespace brightloom {

// Registers a file type with the desktop under $XDG_DATA_HOME (default ~/.local/share): a
// shared-mime-info package that names the type and maps "*." + extension to it, a desktop
// entry whose Exec line opens such files with application_path, the default-application
// line in applications/mimeapps.list, and the program's icon; then the desktop databases are
// updated. An extension with a "." in it is refused with a message and nothing is written.
void associate_extension(const std::string& extension, const std::string& application_path,
                         const std::string& type_name);

// The same with the icon taken from icon_file instead of the file beside the running program.
void associate_extension(const std::string& extension, const std::string& application_path,
                         const std::string& type_name, const std::string& icon_file);

// The open command registered for type_name as it was given: the program path followed by
// " %f", with the desktop entry's quoting and escapes undone. Empty when there is none.
std::string registered_open_command(const std::string& type_name);

// $XDG_DATA_HOME when it is absolute, else .local/share in the home folder; empty when neither
// is known.
std::string data_home();

// "application/x-" followed by type_name in lower case.
std::string mime_type_of(const std::string& type_name);

// One argument of a desktop entry's Exec line, quoted and escaped when it needs to be.
std::string quote_exec_argument(const std::string& argument);

// The icon beside the running program: its folder, its file name, ".png".
std::string program_icon_file();

}  // namespace brightloom
