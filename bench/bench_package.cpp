// Times packing and unpacking a creative of about 200 MB through our archiver and cipher, next
// to `zip -r` and `unzip` on the same tree. Every step runs in its own child process, so its
// peak memory (ru_maxrss) is its own.
//
//   bench_package WORK_FOLDER [--size-mb N] [--repeat N]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/media.hpp"
#include "package/package.hpp"

namespace fs = std::filesystem;
using brightloom::Archiver;
using brightloom::PackageCipher;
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
  auto spread = [](size_t mean, int i) { return mean / 2 + mean * (i % 7) / 6; };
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

struct Measure {
  double seconds = 0;
  long max_rss_kib = 0;
  bool ok = false;
};

// Runs step in a child process; wall time and the child's own peak memory.
Measure in_child(const std::function<bool()>& step) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(step() ? 0 : 1);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.max_rss_kib = usage.ru_maxrss;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

bool run_command(const fs::path& folder, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (chdir(folder.c_str()) != 0) return false;
  execvp(argv[0], argv.data());
  return false;
}

bool pack_and_encrypt(const fs::path& tree, const fs::path& work) {
  Archiver archiver;
  archiver.on_error = [](int, const std::string& text) {
    fprintf(stderr, "compress: %s\n", text.c_str());
  };
  PackageCipher cipher;
  return brightloom::pack_package(tree.string(), kPassword, (work / "creative.qmf").string(),
                                  archiver, cipher)
      .ok();
}

// Unpacks into a fresh work folder below base, as the programs do.
bool decrypt_and_extract(const fs::path& work, const fs::path& base) {
  PackageCipher cipher;
  cipher.Password(kPassword);
  Archiver archiver;
  archiver.on_error = [](int, const std::string& text) {
    fprintf(stderr, "extract: %s\n", text.c_str());
  };
  return brightloom::unpack_package((work / "creative.qmf").string(), base.string() + "/", cipher,
                                    archiver)
      .ok();
}

// The one work folder an unpack made below base.
fs::path work_folder_in(const fs::path& base) {
  for (const auto& e : fs::directory_iterator(base)) return e.path();
  return base;
}

// The same tree through libzip alone, every file deflated or the media stored: the measure
// behind the archiver's choice.
bool libzip_pack(const fs::path& tree, const fs::path& zip_path, bool store_media) {
  int err = 0;
  zip_t* zip = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!zip) return false;
  for (const auto& e : fs::recursive_directory_iterator(tree)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().lexically_relative(tree).generic_string();
    const zip_int64_t i =
        zip_file_add(zip, name.c_str(), zip_source_file(zip, e.path().c_str(), 0, -1), 0);
    const std::string ext = e.path().extension().string();
    if (store_media && ext != ".xml") zip_set_file_compression(zip, i, ZIP_CM_STORE, 0);
  }
  return zip_close(zip) == 0;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s WORK_FOLDER [--size-mb N] [--repeat N]\n", argv[0]);
    return 2;
  }
  const fs::path work = fs::absolute(argv[1]);
  size_t size_mb = 200;
  int repeat = 3;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size-mb") == 0) size_mb = std::stoul(argv[i + 1]);
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::stoi(argv[i + 1]));
  }
  const fs::path tree = work / "creative";
  fs::remove_all(work);
  fs::create_directories(work);
  const uint64_t bytes = generate(tree, size_mb);
  const double mb = static_cast<double>(bytes) / (1 << 20);
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(tree)) files += e.is_regular_file();
  printf("tree: %zu files, %.1f MB (media as near-random bytes), %d runs each, best shown\n\n",
         files, mb, repeat);
  printf("%-40s %8s %9s %10s %10s\n", "step", "seconds", "MB/s", "peak MB", "output MB");

  auto size_of = [](const fs::path& p) {
    std::error_code ec;
    const auto s = fs::file_size(p, ec);
    return ec ? 0.0 : static_cast<double>(s) / (1 << 20);
  };
  bool all_ok = true;
  auto step = [&](const char* name, const std::function<bool()>& body,
                  const std::function<void()>& before, const fs::path& output) {
    Measure best;
    for (int i = 0; i < repeat; ++i) {
      before();
      const Measure m = in_child(body);
      if (!m.ok) {
        printf("%-40s FAILED\n", name);
        all_ok = false;
        return;
      }
      if (i == 0 || m.seconds < best.seconds) best.seconds = m.seconds;
      best.max_rss_kib = std::max(best.max_rss_kib, m.max_rss_kib);
    }
    const std::string out_mb = output.empty() ? "-" : std::to_string(size_of(output)).substr(0, 6);
    printf("%-40s %8.2f %9.1f %10.1f %10s\n", name, best.seconds, mb / best.seconds,
           best.max_rss_kib / 1024.0, out_mb.c_str());
    fflush(stdout);
  };
  auto nothing = [] {};
  const fs::path ours_out = work / "ours_out", zip_out = work / "zip_out";

  step(
      "ours: pack + encrypt", [&] { return pack_and_encrypt(tree, work); }, nothing,
      work / "creative.qmf");
  step(
      "ours: decrypt + extract", [&] { return decrypt_and_extract(work, ours_out); },
      [&] { fs::remove_all(ours_out); }, fs::path());
  const bool ours_same = same_tree(tree, work_folder_in(ours_out));
  step(
      "zip -r",
      [&] {
        return run_command(tree, {"zip", "-q", "-r", (work / "ref.zip").string(), "."});
      },
      [&] { fs::remove(work / "ref.zip"); }, work / "ref.zip");
  step(
      "unzip",
      [&] {
        return run_command(work, {"unzip", "-q", "-o", "ref.zip", "-d", zip_out.string()});
      },
      [&] { fs::remove_all(zip_out); }, fs::path());
  step(
      "zip -r -n media (media stored)",
      [&] {
        return run_command(tree, {"zip", "-q", "-r", "-n", ".jpg:.jpeg:.png:.gif:.mp3:.swf",
                                  (work / "ref_n.zip").string(), "."});
      },
      [&] { fs::remove(work / "ref_n.zip"); }, work / "ref_n.zip");
  step(
      "libzip, every file deflated",
      [&] { return libzip_pack(tree, work / "all_deflate.zip", false); }, nothing,
      work / "all_deflate.zip");
  step(
      "libzip, media stored", [&] { return libzip_pack(tree, work / "media_stored.zip", true); },
      nothing, work / "media_stored.zip");

  printf("\nours: extracted tree %s the source\n", ours_same ? "matches" : "DIFFERS FROM");
  if (!ours_same) all_ok = false;
  fs::remove_all(work);
  return all_ok ? 0 : 1;
}
