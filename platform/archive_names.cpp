/*
 * Turns archive entry names into checked lists of path parts, and quotes names for the archiver's
 * messages.
 */
#include "platform/archive_names.hpp"

#include <algorithm>
#include <cctype>

namespace brightloom {

std::optional<std::vector<std::string>> safe_parts(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  // "C:..." names are refused before splitting, since the part rules alone would accept them.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return std::nullopt;  // drive letter
  }
  std::vector<std::string> parts;
  size_t start = 0;
  // "<=" lets the last part through as well. For example, "a/../b" gives {"a"}, then {}, then
  // {"b"}, while "../a" fails at once.
  while (start <= name.size()) {
    const size_t end = std::min(name.find_first_of("/\\", start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

std::string in_quotes(const std::string& text) {
  return "\"" + text + "\"";
}

}  // namespace brightloom
