// Times packing and opening a package through the package road, next to the anchors on the same
// trees: `zip -r -n` (media stored), `7zz a -p -mx=0` and `7zz x` (stored, AES), and `cp -r`
// followed by `sync`, the floor. Two trees: media of about 200 MB, and 20,000 small files.
//
// Every step runs in its own child process, so its peak memory (ru_maxrss, what
// /usr/bin/time -v reports) is its own. Writing steps end with sync() inside the timed span, as
// ours ends with fsync(); before every step the page cache is flushed, untimed. After a warm-up
// round the steps run interleaved, round after round, and the table shows the median with the
// lowest and highest time.
//
//   bench_package WORK_FOLDER [--size-mb N] [--small-files N] [--rounds N]
//   bench_package WORK_FOLDER --peak-mb N     peak memory of our two steps on an N MB tree

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/media.hpp"
#include "package/package.hpp"

namespace fs = std::filesystem;
using brightloom::Archiver;
using brightloom::PackageCipher;
using brightloom::bench::spread;
using brightloom::bench::write_media;

namespace {

const char* const kPassword = "bench password, not a real one";

void write_config(const fs::path& path, int pictures, int sounds) {
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n  <main_swf>main.swf</main_swf>\n";
  for (int i = 0; i < pictures; ++i) {
    out << "  <picture label=\"Picture " << i << "\">resource/pictures/pic_" << i
        << ".jpg</picture>\n";
  }
  for (int i = 0; i < sounds; ++i) {
    out << "  <sound label=\"Sound " << i << "\">resource/sounds/track_" << i << ".mp3</sound>\n";
  }
  out << "  <title>Benchmark creative</title>\n</config>\n";
}

// A creative tree of about size_mb: pictures, sounds, a few movies and config.xml.
uint64_t generate(const fs::path& root, size_t size_mb) {
  const size_t total = size_mb << 20;
  const int pictures = 80, thumbs = 40, sounds = 24;
  uint64_t seed = 1;
  // 45 % pictures, 10 % thumbnails, 35 % sounds, 10 % movies; sizes vary around the mean.
  for (int i = 0; i < pictures; ++i) {
    write_media(root / "resource/pictures" / ("pic_" + std::to_string(i) + ".jpg"),
                spread(total * 45 / 100 / pictures, i), seed++);
  }
  for (int i = 0; i < thumbs; ++i) {
    write_media(root / "resource/pictures/thumbs" / ("thumb_" + std::to_string(i) + ".png"),
                spread(total * 10 / 100 / thumbs, i), seed++);
  }
  for (int i = 0; i < sounds; ++i) {
    write_media(root / "resource/sounds" / ("track_" + std::to_string(i) + ".mp3"),
                spread(total * 35 / 100 / sounds, i), seed++);
  }
  for (const char* movie : {"main.swf", "intro.swf", "menu.swf", "resource/outro.swf"}) {
    write_media(root / movie, total * 10 / 100 / 4, seed++);
  }
  write_config(root / "config.xml", pictures, sounds);
  uint64_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) bytes += e.file_size();
  }
  return bytes;
}

// 20,000 small files in 100 folders: half pictures (stored), half text (deflated).
uint64_t generate_small(const fs::path& root, int count) {
  brightloom::bench::XorShift gen{42};
  uint64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    const fs::path folder = root / "resource" / ("set_" + std::to_string(i % 100));
    const size_t size = 512 + gen.next() % 7680;
    if (i % 2 == 0) {
      write_media(folder / ("icon_" + std::to_string(i) + ".png"), size, static_cast<uint64_t>(i));
    } else {
      fs::create_directories(folder);
      std::ofstream out(folder / ("text_" + std::to_string(i) + ".xml"));
      std::string text = "<entry id=\"" + std::to_string(i) + "\">";
      while (text.size() < size) text += "word" + std::to_string(gen.next() % 1000) + " ";
      out << text << "</entry>\n";
    }
    bytes += size;
  }
  write_config(root / "config.xml", 0, 0);
  return bytes;
}

struct Measure {
  double seconds = 0;
  long max_rss_kib = 0;
  bool ok = false;
};

// Runs step in a child process; wall time and the peak memory of the child and its children.
Measure in_child(const std::function<bool()>& step, bool sync_after) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(step() ? 0 : 1);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (sync_after) sync();
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.max_rss_kib = usage.ru_maxrss;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

// Replaces the child with a command run in folder; its output is not wanted.
bool run_command(const fs::path& folder, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (chdir(folder.c_str()) != 0) return false;
  if (!freopen("/dev/null", "w", stdout)) return false;
  execvp(argv[0], argv.data());
  return false;
}

bool pack_and_encrypt(const fs::path& tree, const fs::path& target) {
  Archiver archiver;
  archiver.on_error = [](int, const std::string& text) {
    fprintf(stderr, "compress: %s\n", text.c_str());
  };
  PackageCipher cipher;
  return brightloom::pack_package(tree.string(), kPassword, target.string(), archiver, cipher).ok();
}

// Unpacks into a fresh work folder below base, as the programs do.
bool decrypt_and_extract(const fs::path& package, const fs::path& base) {
  PackageCipher cipher;
  cipher.Password(kPassword);
  Archiver archiver;
  archiver.on_error = [](int, const std::string& text) {
    fprintf(stderr, "extract: %s\n", text.c_str());
  };
  return brightloom::unpack_package(package.string(), base.string() + "/", cipher, archiver).ok();
}

// The one work folder an unpack made below base.
fs::path work_folder_in(const fs::path& base) {
  for (const auto& e : fs::directory_iterator(base)) return e.path();
  return base;
}

bool same_tree(const fs::path& a, const fs::path& b) {
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(a)) {
    if (!e.is_regular_file()) continue;
    const fs::path other = b / e.path().lexically_relative(a);
    std::ifstream x(e.path(), std::ios::binary), y(other, std::ios::binary);
    std::vector<char> bx(1 << 20), by(1 << 20);
    do {
      x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
      y.read(by.data(), static_cast<std::streamsize>(by.size()));
      if (x.gcount() != y.gcount() || std::memcmp(bx.data(), by.data(), x.gcount()) != 0) {
        fprintf(stderr, "differs: %s\n", other.c_str());
        return false;
      }
    } while (x && y);
    ++files;
  }
  size_t other_files = 0;
  for (const auto& e : fs::recursive_directory_iterator(b)) other_files += e.is_regular_file();
  return files == other_files;
}

struct Step {
  std::string name;
  std::function<bool()> body;
  std::function<void()> before;  // untimed: clears what the last run left
  bool writes_durably;           // sync() inside the timed span
  fs::path output;
};

struct Times {
  std::vector<double> seconds;
  long max_rss_kib = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double size_mb(const fs::path& p) {
  std::error_code ec;
  const auto s = fs::file_size(p, ec);
  return ec ? 0.0 : static_cast<double>(s) / (1 << 20);
}

// Runs the steps of one tree: a warm-up round, then rounds of all steps in turn.
bool run_tree(const std::string& title, const fs::path& work, const fs::path& tree, uint64_t bytes,
              int rounds) {
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(tree)) files += e.is_regular_file();
  const double mb = static_cast<double>(bytes) / (1 << 20);
  printf("\n%s: %zu files, %.1f MB; median of %d interleaved rounds after one warm-up\n",
         title.c_str(), files, mb, rounds);
  fflush(stdout);

  const fs::path qmf = work / "creative.qmf", sz = work / "ref.7z", zip = work / "ref.zip";
  const fs::path ours_out = work / "ours_out", sz_out = work / "7z_out", zip_out = work / "zip_out",
                 cp_out = work / "cp_out";
  const std::string password = std::string("-p") + kPassword;
  auto remove = [](const fs::path& p) { return [p] { fs::remove_all(p); }; };
  std::vector<Step> steps = {
      {"ours: pack + encrypt", [&] { return pack_and_encrypt(tree, qmf); }, [] {}, true, qmf},
      {"7zz a -p -mx=0",
       [&] {
         return run_command(tree, {"7zz", "a", "-bd", password, "-mx=0", sz.string(), "."});
       },
       remove(sz), true, sz},
      {"zip -r -n .mp3:.png:.jpg:.swf",
       [&] {
         return run_command(tree,
                            {"zip", "-q", "-r", "-n", ".mp3:.png:.jpg:.swf", zip.string(), "."});
       },
       remove(zip), true, zip},
      {"cp -r + sync",
       [&] {
         return run_command(work, {"cp", "-r", tree.string(), cp_out.string()});
       },
       remove(cp_out), true, fs::path()},
      {"ours: decrypt + extract", [&] { return decrypt_and_extract(qmf, ours_out); },
       remove(ours_out), false, fs::path()},
      {"7zz x",
       [&] {
         return run_command(work,
                            {"7zz", "x", "-bd", password, "-o" + sz_out.string(), sz.string()});
       },
       remove(sz_out), false, fs::path()},
      {"unzip (of the zip -n archive)",
       [&] {
         return run_command(work, {"unzip", "-q", "-o", zip.string(), "-d", zip_out.string()});
       },
       remove(zip_out), false, fs::path()},
  };
  bool ok = true;
  std::vector<Times> times(steps.size());
  for (int round = -1; round < rounds; ++round) {
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      s.before();
      sync();
      const Measure m = in_child(s.body, s.writes_durably);
      if (!m.ok) {
        printf("%s FAILED\n", s.name.c_str());
        ok = false;
        continue;
      }
      if (round < 0) continue;  // warm-up
      times[i].seconds.push_back(m.seconds);
      times[i].max_rss_kib = std::max(times[i].max_rss_kib, m.max_rss_kib);
    }
  }
  printf("%-32s %8s %15s %8s %9s %9s\n", "step", "median", "min - max (s)", "MB/s", "peak MB",
         "out MB");
  std::map<std::string, double> at;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const Times& t = times[i];
    if (t.seconds.empty()) continue;
    const double med = median(t.seconds);
    at[s.name] = med;
    const auto [lo, hi] = std::minmax_element(t.seconds.begin(), t.seconds.end());
    char out[32] = "-";
    if (!s.output.empty()) snprintf(out, sizeof out, "%.1f", size_mb(s.output));
    printf("%-32s %8.3f %7.3f - %5.3f %8.0f %9.1f %9s\n", s.name.c_str(), med, *lo, *hi, mb / med,
           t.max_rss_kib / 1024.0, out);
    fflush(stdout);
  }
  auto ratio = [&](const char* a, const char* b, double target) {
    if (!at.count(a) || !at.count(b)) return;
    const double r = at[a] / at[b];
    printf("  %-28s / %-28s = %5.2f  (target <= %.1f: %s)\n", a, b, r, target,
           r <= target ? "met" : "NOT met");
  };
  ratio("ours: pack + encrypt", "7zz a -p -mx=0", 0.8);
  ratio("ours: pack + encrypt", "cp -r + sync", 2.0);
  ratio("ours: decrypt + extract", "7zz x", 0.8);
  const bool same = same_tree(tree, work_folder_in(ours_out));
  printf("  ours: extracted tree %s the source\n", same ? "matches" : "DIFFERS FROM");
  for (const fs::path& p : {qmf, sz, zip, ours_out, sz_out, zip_out, cp_out}) fs::remove_all(p);
  return ok && same;
}

// Peak memory of our two steps on one big tree: it must not grow with the package.
bool peak_memory(const fs::path& work, size_t size_mb_wanted) {
  const fs::path tree = work / "big";
  const uint64_t bytes = generate(tree, size_mb_wanted);
  const fs::path qmf = work / "big.qmf", out = work / "big_out";
  sync();
  const Measure pack = in_child([&] { return pack_and_encrypt(tree, qmf); }, true);
  sync();
  const Measure open = in_child([&] { return decrypt_and_extract(qmf, out); }, false);
  printf("tree of %.0f MB, package %.0f MB\n", static_cast<double>(bytes) / (1 << 20),
         size_mb(qmf));
  printf("  ours: pack + encrypt      %6.2f s, peak %.1f MB%s\n", pack.seconds,
         pack.max_rss_kib / 1024.0, pack.ok ? "" : " FAILED");
  printf("  ours: decrypt + extract   %6.2f s, peak %.1f MB%s\n", open.seconds,
         open.max_rss_kib / 1024.0, open.ok ? "" : " FAILED");
  return pack.ok && open.ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr,
            "usage: %s WORK_FOLDER [--size-mb N] [--small-files N] [--rounds N] [--peak-mb N]\n",
            argv[0]);
    return 2;
  }
  const fs::path work = fs::absolute(argv[1]);
  size_t size_mb_wanted = 200;
  int small_files = 20000;
  int rounds = 5;
  size_t peak_mb = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size-mb") == 0) size_mb_wanted = std::stoul(argv[i + 1]);
    if (std::strcmp(argv[i], "--small-files") == 0) small_files = std::stoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::stoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--peak-mb") == 0) peak_mb = std::stoul(argv[i + 1]);
  }
  fs::remove_all(work);
  fs::create_directories(work);
  bool ok = true;
  if (peak_mb > 0) {
    ok = peak_memory(work, peak_mb);
  } else {
    const fs::path media = work / "media", small = work / "small";
    ok = run_tree("media tree", work, media, generate(media, size_mb_wanted), rounds) && ok;
    fs::remove_all(media);
    if (small_files > 0) {
      ok = run_tree("small files", work, small, generate_small(small, small_files), rounds) && ok;
    }
  }
  fs::remove_all(work);
  return ok ? 0 : 1;
}
