// Saving and publishing a creative opened in the editor's core without a window, beside
// packing its tree alone and `zip -r -0` of the tree with an fsync of the archive: the sample
// creative and a generated one of about 200 MB. Each step runs in its own child process, round
// after round after a warm-up; save and publish are timed from the command to its end (the
// opening before is not counted), and their ratios are taken per round.
//
//   bench_save_publish make FOLDER [SIZE_MB]   a generated creative, its package, a new picture
//   bench_save_publish make-from FOLDER TREE   the same from a creative's folder (the sample)
//   bench_save_publish run FOLDER TARGET [--rounds N] [--cold]
//                                              the rounds; TARGET: publish / save at most
//
// Publishing packs the `play` that lies beside this program.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/media.hpp"
#include "bench/rounds.hpp"
#include "package/package.hpp"
#include "panels/picture_value.hpp"
#include "platform/asking.hpp"
#include "studio/editor_core.hpp"

namespace fs = std::filesystem;
using namespace brightloom;

namespace {

const PackagePasswords kPasswords{"bench editable password", "bench published password"};
constexpr int kPictures = 60;
constexpr int kSounds = 24;

// The sample's shape at scale: a title, picture and sound entries; movies and unlisted files.
void make(const fs::path& folder, size_t size_mb) {
  const fs::path tree = folder / "creative";
  fs::remove_all(folder);
  const size_t total = size_mb << 20;
  uint64_t seed = 1;
  fs::create_directories(tree);
  std::ofstream config(tree / "config.xml");
  config << "<creative>\n  <main_swf>main.swf</main_swf>\n"
         << "  <title type=\"title_image\">resource/title.png</title>\n";
  bench::write_media(tree / "resource/title.png", 200 << 10, seed++);
  for (int i = 0; i < kPictures; ++i) {
    const std::string name = "resource/pic_" + std::to_string(i) + ".jpg";
    bench::write_media(tree / name, bench::spread(total * 50 / 100 / kPictures, i), seed++);
    config << "  <pic" << i << " type=\"image\" label=\"Picture\" desc=\"A picture.\" "
           << "default_value=\"" << name << "\">" << name << "</pic" << i << ">\n";
  }
  for (int i = 0; i < kSounds; ++i) {
    const std::string name = "resource/track_" + std::to_string(i) + ".mp3";
    bench::write_media(tree / name, bench::spread(total * 35 / 100 / kSounds, i), seed++);
    config << "  <snd" << i << " type=\"sound\" label=\"Sound\" desc=\"A sound.\" "
           << "default_value=\"" << name << "\">" << name << "</snd" << i << ">\n";
  }
  config << "</creative>\n";
  config.close();
  // Movies, and video in formats that no list of extensions names.
  for (const char* movie : {"main.swf", "intro.swf", "resource/clip.flv", "resource/clip.mp4"}) {
    bench::write_media(tree / movie, total * 15 / 100 / 4, seed++);
  }
  bench::write_media(folder / "chosen" / "new picture.jpg", 3 << 20, seed++);
}

// A creative's folder, copied, with its package and a new picture to choose.
void make_from(const fs::path& folder, const fs::path& creative) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy(creative, folder / "creative", fs::copy_options::recursive);
  bench::write_media(folder / "chosen" / "new picture.jpg", 200 << 10, 99);
}

void make_package(const fs::path& folder) {
  const fs::path tree = folder / "creative";
  Archiver archiver;
  PackageCipher cipher;
  const auto status = pack_package(tree.string(), kPasswords.editable,
                                   (folder / "creative.qmf").string(), archiver, cipher);
  if (!status.ok()) {
    fprintf(stderr, "cannot make the package\n");
    std::exit(1);
  }
  fs::copy_file(folder / "creative.qmf", folder / "pristine.qmf",
                fs::copy_options::overwrite_existing);
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// In a child: opens the package, picks the new picture, then saves or publishes; seconds is the
// time of the save or publish alone.
bool run_step(const fs::path& folder, const std::string& step, double& seconds) {
  // The editor's work folders go below the bench folder, not the system's temp folder.
  const fs::path temp = folder / "temp";
  fs::remove_all(temp);
  fs::create_directories(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  ScriptedAsker asker;
  ScopedAsker scoped(asker);

  // The editor's core as the studio runs it, without the widgets over its values.
  EditorCore editor(kPasswords);
  if (editor.open_duzezeda((folder / "creative.qmf").string()) != OpenOutcome::kOpened) {
    fprintf(stderr, "cannot open the package\n");
    return false;
  }
  // The user picks one new picture, which the flush imports.
  for (std::int16_t n = 1; n <= editor.item_count; ++n) {
    if (auto* picture = editor.value_at<PictureValue>(n)) {
      picture->pick((folder / "chosen" / "new picture.jpg").string());
      break;
    }
  }

  const auto start = std::chrono::steady_clock::now();
  bool ok = false;
  if (step == "save") {
    ok = editor.save_duzezeda();
  } else {
    asker.files = {(folder / "published.zip").string()};
    ok = editor.publish_duzezeda();
  }
  seconds = since(start);
  for (const auto& m : asker.messages) {
    if (m.text != "Saved!") fprintf(stderr, "%s: %s\n", m.title.c_str(), m.text.c_str());
  }
  fs::remove_all(temp);
  return ok;
}

bool pack_alone(const fs::path& folder) {
  Archiver archiver;
  PackageCipher cipher;
  return pack_package((folder / "creative").string(), kPasswords.editable,
                      (folder / "packed.qmf").string(), archiver, cipher)
      .ok();
}

int run(const fs::path& folder, double target, int rounds, bool cold) {
  const fs::path tree = folder / "creative", zip0 = folder / "ref0.zip";
  const double mb = bench::folder_mb(tree);
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(tree)) files += e.is_regular_file();
  std::vector<bench::Step> steps = {
      {"save",
       [&](double& s) { return run_step(folder, "save", s); },
       [&] {
         fs::copy_file(folder / "pristine.qmf", folder / "creative.qmf",
                       fs::copy_options::overwrite_existing);
       },
       {},
       folder / "creative.qmf"},
      {"publish",
       [&](double& s) { return run_step(folder, "publish", s); },
       [&] { fs::remove(folder / "published.zip"); },
       {},
       folder / "published.zip"},
      {"pack alone", [&](double&) { return pack_alone(folder); }, [] {}, {}, folder / "packed.qmf"},
      {"zip -r -0 + fsync",
       [&](double&) {
         return bench::run_command(tree, {"zip", "-q", "-r", "-0", zip0.string(), "."});
       },
       [&] { fs::remove(zip0); }, zip0, zip0},
  };
  bench::Rounds runs(steps, rounds, cold);
  const bool ok = runs.run();
  printf("\n%s: %zu files, %.1f MB; median of %d rounds after a warm-up; %s\n",
         folder.filename().c_str(), files, mb, rounds, runs.cache_note().c_str());
  runs.print(mb);
  printf("ratios per round, median (spread):\n");
  runs.print_ratios({{"publish", "save", target},
                     {"save", "pack alone", 0},
                     {"pack alone", "zip -r -0 + fsync", 0}});
  fs::copy_file(folder / "pristine.qmf", folder / "creative.qmf",
                fs::copy_options::overwrite_existing);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr,
            "usage: %s make FOLDER [SIZE_MB] | make-from FOLDER TREE | run FOLDER TARGET "
            "[--rounds N] [--cold]\n",
            argv[0]);
    return 2;
  }
  const std::string step = argv[1];
  const fs::path folder = fs::absolute(argv[2]);
  if (step == "make") {
    make(folder, argc > 3 ? std::stoul(argv[3]) : 200);
    make_package(folder);
    return 0;
  }
  if (step == "make-from" && argc > 3) {
    make_from(folder, argv[3]);
    make_package(folder);
    return 0;
  }
  if (step == "run" && argc > 3) {
    int rounds = 5;
    bool cold = false;
    for (int i = 4; i < argc; ++i) {
      if (std::strcmp(argv[i], "--cold") == 0) cold = true;
      if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::stoi(argv[++i]);
    }
    return run(folder, std::stod(argv[3]), std::max(1, rounds), cold);
  }
  fprintf(stderr, "unknown step %s\n", step.c_str());
  return 2;
}
