/*
 * Runs check in a forked child that first takes a mount namespace of its own and makes "/"
 * private. The child sends check's text, or kNoOwnMounts when the namespace cannot be had, back
 * through a pipe. The parent reads that text to end of file and waits for the child. The mount
 * helpers let check mount a tmpfs or a bind mount that disappears with the child.
 */
#include "common/own_mounts.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace brightloom::testing {

std::string with_own_mounts(const std::function<std::string()>& check) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(out[0]);
    // Stays kNoOwnMounts unless both the unshare and the remount succeed.
    std::string text = kNoOwnMounts;
    // Private below "/": nothing mounted here reaches the parent's table.
    if (::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
      text = check();
    }
    const bool written = ::write(out[1], text.data(), text.size()) == ssize_t(text.size());
    // Exit 1 marks a short write to the pipe.
    _exit(written ? 0 : 1);
  }
  ::close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A signal or a non-zero exit prefixes "the child failed: " to whatever text arrived.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + text;
  return text;
}

bool mount_tmpfs(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
}

bool mount_bind(const std::string& from, const std::string& at) {
  std::error_code ec;
  std::filesystem::create_directories(at, ec);
  return ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace brightloom::testing
