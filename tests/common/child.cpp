/*
 * Runs a callback in a forked child and gives its returned text back to the parent through a pipe.
 * The parent reads until end of file, waits for the child, and turns a bad exit into a "child
 * failed" message. as_nobody and with_own_mounts each wrap in_child: they change the user or the
 * mount namespace first, so the change ends with the child. The mount helpers are meant for use
 * inside with_own_mounts.
 */
#include "common/child.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace brightloom::testing {

namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

std::string in_child(const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(out[0]);
    const std::string text = body();
    const bool written = ::write(out[1], text.data(), text.size()) == ssize_t(text.size());
    // _exit skips the atexit handlers and static destructors the child inherits from the test
    // program; exit code 97 marks a short write.
    _exit(written ? 0 : 97);
  }
  ::close(out[1]);
  std::string text;
  char buf[512];
  // Appends until read returns 0 at end of file, or an error.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal, or ending with a non-zero code, counts as failed; anything it
  // wrote is kept in the message.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return text.empty() ? "child failed" : "child failed: " + text;
  }
  return text;
}

std::string as_nobody(const std::function<std::string()>& body) {
  return in_child([&]() -> std::string {
    // Sets the group before the user, since a process that has given up root can no longer change
    // its group. A failure exits with 98; when not root, the body runs as the current user.
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(98);
    return body();
  });
}

std::string with_own_mounts(const std::function<std::string()>& check) {
  return in_child([&]() -> std::string {
    // Private below "/": nothing mounted here reaches the parent's table.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      // Returned as the child's text with a zero exit, so the caller receives kNoOwnMounts itself.
      return kNoOwnMounts;
    }
    return check();
  });
}

bool mount_tmpfs(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Errors from making the folder are ignored; a missing folder shows up as the mount failing. The
  // tmpfs is limited to one megabyte.
  return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
}

bool mount_bind(const std::string& from, const std::string& at) {
  std::error_code ec;
  std::filesystem::create_directories(at, ec);
  return ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace brightloom::testing
