// Times packing and opening a package through the package road, next to anchors doing the
// same work on the same trees: `zip -r -0` and `zip -r -n` (media stored), `7zz a -p -mx=0
// -mhe=on` and `7zz x` (stored, AES, names hidden), `cp -r`; every writing step ends with an
// fsync of what it wrote, inside the timed span, as ours does. Two trees: media of about
// 200 MB, among them compressed files with names off any list (.flv, .mp4, .ogg), and 20,000
// small files. The media tree is packed three times: as named, and linked under names that
// all end in ".mp3" and all in ".flv": packing must not depend on the names.
//
// Every step runs in its own child process, so its peak memory (ru_maxrss) is its own. After
// a warm-up round the steps run in turn, round after round; ratios are taken per round. The
// page cache stays warm unless --cold (root) drops it before every step.
//
//   bench_package WORK_FOLDER [--size-mb N] [--small-files N] [--rounds N] [--cold]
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
#include "bench/rounds.hpp"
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
  const int pictures = 80, thumbs = 40, sounds = 24, videos = 6;
  uint64_t seed = 1;
  // 45 % pictures, 10 % thumbnails, 25 % sounds, 10 % video, 10 % movies; sizes vary around
  // the mean.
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
                spread(total * 25 / 100 / sounds, i), seed++);
  }
  // Compressed formats that no list of extensions names.
  for (int i = 0; i < videos; ++i) {
    const char* ext = i % 3 == 0 ? ".flv" : i % 3 == 1 ? ".mp4" : ".ogg";
    write_media(root / "resource/video" / ("clip_" + std::to_string(i) + ext),
                spread(total * 10 / 100 / videos, i), seed++);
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

// The same tree as hard links, every file but config.xml named with extension.
void link_renamed(const fs::path& tree, const fs::path& to, const std::string& extension) {
  for (const auto& e : fs::recursive_directory_iterator(tree)) {
    if (!e.is_regular_file()) continue;
    fs::path name = to / e.path().lexically_relative(tree);
    if (name.filename() != "config.xml") name.replace_extension(extension);
    fs::create_directories(name.parent_path());
    fs::create_hard_link(e.path(), name);
  }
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
  Archiver archiver;
  archiver.on_error = [](int, const std::string& text) {
    fprintf(stderr, "extract: %s\n", text.c_str());
  };
  return brightloom::unpack_package(package.string(), kPassword, base.string() + "/", cipher,
                                    archiver)
      .ok();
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

double size_mb(const fs::path& p) {
  std::error_code ec;
  const auto s = fs::file_size(p, ec);
  return ec ? 0.0 : static_cast<double>(s) / (1 << 20);
}

// Runs the steps of one tree: a warm-up round, then rounds of all steps in turn.
bool run_tree(const std::string& title, const fs::path& work, const fs::path& tree, uint64_t bytes,
              int rounds, bool cold, bool renamed) {
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(tree)) files += e.is_regular_file();
  const double mb = static_cast<double>(bytes) / (1 << 20);

  const fs::path qmf = work / "creative.qmf", sz = work / "ref.7z", zip0 = work / "ref0.zip",
                 zipn = work / "refn.zip", as_mp3 = work / "as_mp3", as_flv = work / "as_flv",
                 qmf_mp3 = work / "as_mp3.qmf", qmf_flv = work / "as_flv.qmf";
  const fs::path ours_out = work / "ours_out", sz_out = work / "7z_out", zip_out = work / "zip_out",
                 cp_out = work / "cp_out";
  if (renamed) {
    link_renamed(tree, as_mp3, ".mp3");
    link_renamed(tree, as_flv, ".flv");
  }
  const std::string password = std::string("-p") + kPassword;
  auto remove = [](const fs::path& p) { return [p] { fs::remove_all(p); }; };
  auto command = [](const fs::path& folder, std::vector<std::string> args) {
    return [folder, args](double&) { return brightloom::bench::run_command(folder, args); };
  };
  using Step = brightloom::bench::Step;
  std::vector<Step> steps = {
      {"ours: pack + encrypt",
       [&](double&) { return pack_and_encrypt(tree, qmf); },
       [] {},
       {},
       qmf},
  };
  if (renamed) {
    steps.push_back({"ours: pack, every name .mp3",
                     [&](double&) { return pack_and_encrypt(as_mp3, qmf_mp3); },
                     [] {},
                     {},
                     qmf_mp3});
    steps.push_back({"ours: pack, every name .flv",
                     [&](double&) { return pack_and_encrypt(as_flv, qmf_flv); },
                     [] {},
                     {},
                     qmf_flv});
  }
  const std::vector<Step> anchors = {
      {"zip -r -0 + fsync", command(tree, {"zip", "-q", "-r", "-0", zip0.string(), "."}),
       remove(zip0), zip0, zip0},
      {"zip -r -n (media) + fsync",
       command(tree,
               {"zip", "-q", "-r", "-n", ".mp3:.png:.jpg:.swf:.flv:.mp4:.ogg", zipn.string(), "."}),
       remove(zipn), zipn, zipn},
      {"7zz a -p -mx=0 -mhe=on + fsync",
       command(tree, {"7zz", "a", "-bd", password, "-mx=0", "-mhe=on", sz.string(), "."}),
       remove(sz), sz, sz},
      {"cp -r + fsync",
       command(work, {"cp", "-r", tree.string(), cp_out.string()}),
       remove(cp_out),
       cp_out,
       {}},
      {"ours: decrypt + extract",
       [&](double&) { return decrypt_and_extract(qmf, ours_out); },
       remove(ours_out),
       {},
       {}},
      {"7zz x",
       command(work, {"7zz", "x", "-bd", password, "-o" + sz_out.string(), sz.string()}),
       remove(sz_out),
       {},
       {}},
      {"unzip (of the zip -0 archive)",
       command(work, {"unzip", "-q", "-o", zip0.string(), "-d", zip_out.string()}),
       remove(zip_out),
       {},
       {}},
  };
  steps.insert(steps.end(), anchors.begin(), anchors.end());

  brightloom::bench::Rounds runs(steps, rounds, cold);
  const bool ok = runs.run();
  printf("\n%s: %zu files, %.1f MB; median of %d rounds after a warm-up; %s\n", title.c_str(),
         files, mb, rounds, runs.cache_note().c_str());
  runs.print(mb);
  printf("ratios per round, median (spread):\n");
  runs.print_ratios({
      {"ours: pack + encrypt", "zip -r -0 + fsync", 0},
      {"ours: pack + encrypt", "7zz a -p -mx=0 -mhe=on + fsync", 0.8},
      {"ours: pack + encrypt", "cp -r + fsync", 2.0},
      {"ours: pack, every name .flv", "ours: pack, every name .mp3", 1.2},
      {"ours: decrypt + extract", "7zz x", 0.8},
      {"ours: decrypt + extract", "unzip (of the zip -0 archive)", 0},
  });
  // The package holds the stored bytes, the cipher's tags and the ZIP records, and no more.
  const double stored = runs.output_mb("zip -r -0 + fsync");
  for (const char* name :
       {"ours: pack + encrypt", "ours: pack, every name .mp3", "ours: pack, every name .flv"}) {
    const double package = runs.output_mb(name);
    if (package <= 0 || stored <= 0) continue;
    printf("  %-32s package %.2f MB, zip -0 %.2f MB: %s\n", name, package, stored,
           package <= stored * 1.001 + 0.01 ? "no larger than stored" : "LARGER than stored");
  }
  const bool same = same_tree(tree, work_folder_in(ours_out));
  printf("  ours: extracted tree %s the source\n", same ? "matches" : "DIFFERS FROM");
  fflush(stdout);
  for (const fs::path& p :
       {qmf, sz, zip0, zipn, ours_out, sz_out, zip_out, cp_out, as_mp3, as_flv, qmf_mp3, qmf_flv}) {
    fs::remove_all(p);
  }
  return ok && same;
}

// Peak memory of our two steps on one big tree: it must not grow with the package.
bool peak_memory(const fs::path& work, size_t size_mb_wanted) {
  const fs::path tree = work / "big";
  const uint64_t bytes = generate(tree, size_mb_wanted);
  const fs::path qmf = work / "big.qmf", out = work / "big_out";
  brightloom::bench::Rounds runs(
      {
          {"ours: pack + encrypt",
           [&](double&) { return pack_and_encrypt(tree, qmf); },
           [] {},
           {},
           qmf},
          {"ours: decrypt + extract",
           [&](double&) { return decrypt_and_extract(qmf, out); },
           [&] { fs::remove_all(out); },
           {},
           {}},
      },
      1, false);
  const bool ok = runs.run();
  printf("tree of %.0f MB, package %.0f MB\n", static_cast<double>(bytes) / (1 << 20),
         size_mb(qmf));
  runs.print(static_cast<double>(bytes) / (1 << 20));
  return ok;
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
  bool cold = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cold") == 0) cold = true;
  }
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
    ok = run_tree("media tree", work, media, generate(media, size_mb_wanted), rounds, cold, true) &&
         ok;
    fs::remove_all(media);
    if (small_files > 0) {
      ok = run_tree("small files", work, small, generate_small(small, small_files), rounds, cold,
                    false) &&
           ok;
    }
  }
  fs::remove_all(work);
  return ok ? 0 : 1;
}
