#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brightloom {

// Splits an entry name into the folders and file it stands for inside a target folder. Empty
// when the name is absolute or climbs out; "." and empty parts are dropped, ".." goes back one
// level. Windows tools sometimes write "\" as the separator, so it counts as one.
std::optional<std::vector<std::string>> safe_parts(std::string_view name);

// text in double quotes, as the archiver's messages name files and entries.
std::string in_quotes(const std::string& text);

}  // namespace brightloom
