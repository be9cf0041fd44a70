#pragma once

#include <functional>
#include <string>

namespace brightloom::testing {

// Runs body in a child process and hands back the text it returned; "child failed" (with what
// it said) when the child did not end well.
std::string in_child(const std::function<std::string()>& body);

// The same as the unprivileged user "nobody" when the test runs as root, since root ignores
// access rights and would hide what a user meets.
std::string as_nobody(const std::function<std::string()>& body);

// Runs check in a child process with a mount table of its own, where it may mount what it likes
// (tmpfs, bind mounts); the mounts go with the child. check returns what went wrong, "" for
// nothing. Returns that text, or kNoOwnMounts when the child cannot have its own mounts (the
// suite does not run as root).
inline constexpr const char* kNoOwnMounts = "no mount table of its own";
std::string with_own_mounts(const std::function<std::string()>& check);

// Mounts a tmpfs at folder (made when missing); false when that fails.
bool mount_tmpfs(const std::string& folder);
// Mounts folder `from` at folder `at` (made when missing); false when that fails.
bool mount_bind(const std::string& from, const std::string& at);

}  // namespace brightloom::testing
