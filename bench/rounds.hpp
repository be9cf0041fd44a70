#pragma once

// Steps run in child processes, round after round after a warm-up, ours and the anchors in
// turn; ratios are taken per round (ours over the anchor of the same round) and shown as their
// median and spread, so that a machine busy in one round does not tilt one side only.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace brightloom::bench {

namespace fs = std::filesystem;

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// fsync of a file, or of every file and folder of a tree: what a writing step must have done
// before its output counts as written.
inline void fsync_path(const fs::path& path) {
  auto one = [](const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  };
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    for (const auto& e : fs::recursive_directory_iterator(path, ec)) one(e.path());
  }
  one(path);
  if (path.has_parent_path()) one(path.parent_path());
}

inline double folder_mb(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return static_cast<double>(fs::file_size(path, ec)) / (1 << 20);
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(path, ec)) {
    if (e.is_regular_file()) bytes += e.file_size();
  }
  return static_cast<double>(bytes) / (1 << 20);
}

// Replaces the child with a command run in folder; its output is not wanted.
inline bool run_command(const fs::path& folder, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::chdir(folder.c_str()) != 0) return false;
  if (!std::freopen("/dev/null", "w", stdout)) return false;
  ::execvp(argv[0], argv.data());
  return false;
}

// Drops the page cache (root only): every step then reads from the disk.
inline bool drop_page_cache() {
  ::sync();
  std::ofstream drop("/proc/sys/vm/drop_caches");
  drop << "3\n";
  drop.flush();
  return drop.good();
}

struct Step {
  std::string name;
  // Runs in the child. It may set seconds to the time of its own work (the step without the
  // set-up around it); otherwise the child's whole life is timed.
  std::function<bool(double& seconds)> body;
  std::function<void()> before = [] {};  // untimed, in the parent
  fs::path durable;                      // fsynced inside the timed span
  fs::path output;                       // its size is shown
};

struct Pair {
  std::string ours;
  std::string anchor;
  double target = 0;  // 0: shown without a target
};

class Rounds {
 public:
  Rounds(std::vector<Step> steps, int rounds, bool cold)
      : steps_(std::move(steps)), rounds_(rounds), cold_(cold) {}

  // Runs a warm-up round, then the rounds; false when a step failed.
  bool run() {
    bool ok = true;
    times_.assign(steps_.size(), {});
    peak_kib_.assign(steps_.size(), 0);
    for (int round = -1; round < rounds_; ++round) {
      for (size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        s.before();
        // What the step before left unwritten must not be written back during this one.
        ::sync();
        if (cold_) cold_ = drop_page_cache();
        double seconds = 0;
        long peak = 0;
        if (!in_child(s, seconds, peak)) {
          std::printf("%s FAILED\n", s.name.c_str());
          ok = false;
          continue;
        }
        if (round < 0) continue;
        times_[i].push_back(seconds);
        peak_kib_[i] = std::max(peak_kib_[i], peak);
      }
    }
    return ok;
  }

  std::string cache_note() const {
    return cold_ ? "page cache dropped before every step (cold)"
                 : "page cache warm: the warm-up round read every input, nothing is dropped";
  }

  void print(double input_mb) const {
    std::printf("%-36s %8s %15s %8s %9s %9s\n", "step", "median s", "min - max (s)", "MB/s",
                "peak MB", "out MB");
    for (size_t i = 0; i < steps_.size(); ++i) {
      const auto& t = times_[i];
      if (t.empty()) continue;
      const double med = median(t);
      const auto [lo, hi] = std::minmax_element(t.begin(), t.end());
      char out[32] = "-";
      if (!steps_[i].output.empty()) {
        std::snprintf(out, sizeof out, "%.2f",
                      last_output_mb_.count(i) ? last_output_mb_.at(i) : 0);
      }
      std::printf("%-36s %8.3f %7.3f - %5.3f %8.0f %9.1f %9s\n", steps_[i].name.c_str(), med, *lo,
                  *hi, input_mb / med, peak_kib_[i] / 1024.0, out);
    }
  }

  // The ratio ours / anchor per round: median and spread.
  void print_ratios(const std::vector<Pair>& pairs) const {
    for (const Pair& p : pairs) {
      const auto a = index_of(p.ours), b = index_of(p.anchor);
      if (a < 0 || b < 0) continue;
      const auto& x = times_[static_cast<size_t>(a)];
      const auto& y = times_[static_cast<size_t>(b)];
      std::vector<double> r;
      for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) r.push_back(x[i] / y[i]);
      if (r.empty()) continue;
      const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
      const double med = median(r);
      std::printf("  %-32s / %-32s = %6.2f  (%.2f - %.2f)", p.ours.c_str(), p.anchor.c_str(), med,
                  *lo, *hi);
      if (p.target > 0) {
        std::printf("  target <= %.1f: %s", p.target, med <= p.target ? "met" : "NOT met");
      }
      std::printf("\n");
    }
  }

  double median_of(const std::string& name) const {
    const auto i = index_of(name);
    return i < 0 ? 0 : median(times_[static_cast<size_t>(i)]);
  }
  double output_mb(const std::string& name) const {
    const auto i = index_of(name);
    return i < 0 || !last_output_mb_.count(static_cast<size_t>(i))
               ? 0
               : last_output_mb_.at(static_cast<size_t>(i));
  }

 private:
  long index_of(const std::string& name) const {
    for (size_t i = 0; i < steps_.size(); ++i) {
      if (steps_[i].name == name) return static_cast<long>(i);
    }
    return -1;
  }

  bool in_child(const Step& s, double& seconds, long& peak_kib) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return false;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      double own = -1;
      const bool ok = s.body(own);
      if (::write(pipe_fds[1], &own, sizeof own) != sizeof own) _exit(1);
      _exit(ok ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    double own = -1;
    const bool got = ::read(pipe_fds[0], &own, sizeof own) == sizeof own;
    ::close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto fsync_start = std::chrono::steady_clock::now();
    if (!s.durable.empty()) fsync_path(s.durable);
    const auto end = std::chrono::steady_clock::now();
    seconds = got && own >= 0 ? own + std::chrono::duration<double>(end - fsync_start).count()
                              : std::chrono::duration<double>(end - start).count();
    peak_kib = usage.ru_maxrss;
    if (!s.output.empty())
      last_output_mb_[static_cast<size_t>(&s - steps_.data())] = folder_mb(s.output);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::vector<Step> steps_;
  int rounds_;
  bool cold_;
  std::vector<std::vector<double>> times_;
  std::vector<long> peak_kib_;
  std::map<size_t, double> last_output_mb_;
};

}  // namespace brightloom::bench
