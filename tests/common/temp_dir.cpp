/*
 * TempDir makes a uniquely named folder under the system temp folder with mkdtemp. Its destructor
 * restores write access and then deletes the whole tree. write_file and read_file move whole files
 * as raw bytes, and tree_of turns a folder into a map of relative path to content, so tests can
 * compare a whole tree in one check.
 */
#include "common/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace brightloom::testing {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "bltest-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the pattern's own buffer becomes the new path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make files read-only; give write access back so the tree can go.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Symlinks are skipped, since changing their permissions would reach their targets, which may
    // lie outside the folder.
    if (!it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The error_code overloads keep the destructor from throwing.
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, const std::string& content) {
  // Parent folders are made as needed; this overload throws when it cannot make them.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened inserts nothing, so the result is an empty string.
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  // Throws when root does not exist.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    if (entry.is_directory()) {
      // Folders get a key ending in "/" and empty content, so an empty folder still shows: "a/b/"
      // maps to "".
      tree[name + "/"] = "";
    } else {
      tree[name] = read_file(entry.path());
    }
  }
  return tree;
}

}  // namespace brightloom::testing
