// One step of saving or publishing a generated creative of about 200 MB, opened in the
// editor's core without a window; run_save_publish_bench.sh runs each step several times under
// /usr/bin/time -v for the medians and the peak memory.
//
//   bench_save_publish make FOLDER [SIZE_MB]   the creative, its package and a new picture
//   bench_save_publish save FOLDER             open, choose the new picture, save
//   bench_save_publish publish FOLDER          open, choose the new picture, publish
//
// Each step prints "open S" and "save S" or "publish S" (seconds, wall clock). A save rewrites
// creative.qmf: the script puts the one that make wrote back before each run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/media.hpp"
#include "package/package.hpp"
#include "panels/picture_value.hpp"
#include "panels/sound_value.hpp"
#include "platform/asking.hpp"
#include "studio/editor_core.hpp"

namespace fs = std::filesystem;
using namespace brightloom;

namespace {

const PackagePasswords kPasswords{"bench editable password", "bench published password"};
constexpr int kPictures = 60;
constexpr int kSounds = 24;

// Panels without widgets: the picture and sound values, which do the real import and write.
class BenchPanel : public virtual Panel {
 public:
  void set_Top(double top) override { top_ = top; }
  double Top() const override { return top_; }
  double Height() const override { return 2535; }
  void set_Visible(bool) override {}

 private:
  double top_ = 0;
};

class BenchTitle : public BenchPanel, public TitlePanel {
 public:
  void image(const std::string&) override {}
};

class BenchPicture : public BenchPanel, public PicturePanel {
 public:
  void label(const std::string&) override {}
  void description(const std::string&) override {}
  void default_(const std::string& path) override { value.set_default(path); }
  void current_pic(const std::string& path) override { value.set_current(path); }
  void save(const XmlNodeList& Nodes, std::int16_t n) override { value.save(Nodes, n); }
  void copy_to_resource(const XmlNodeList& Nodes, std::int16_t n,
                        const std::string& temp_dir) override {
    value.copy_to_resource(Nodes, n, temp_dir);
  }
  PictureValue value;
};

class BenchSound : public BenchPanel, public SoundPanel {
 public:
  void label(const std::string&) override {}
  void description(const std::string&) override {}
  void default_(const std::string& path) override { value.set_default(path); }
  void mp3(const std::string& path) override { value.set(path); }
  void save(const XmlNodeList& Nodes, std::int16_t n) override { value.save(Nodes, n); }
  void copy_to_resource(const XmlNodeList& Nodes, std::int16_t n,
                        const std::string& temp_dir) override {
    value.copy_to_resource(Nodes, n, temp_dir);
  }
  SoundValue value;
};

class BenchHost : public PanelHost {
 public:
  TitlePanel& load_banner_ctrl(std::int16_t n) override { return add(titles, n); }
  PicturePanel& load_file_browser(std::int16_t n) override { return add(pictures, n); }
  SliderPanel& load_slider_ctrl(std::int16_t) override { throw PanelError("no sliders"); }
  SoundPanel& load_sound_ctrl(std::int16_t n) override { return add(sounds, n); }
  ComboPanel& load_combo_ctrl(std::int16_t) override { throw PanelError("no choices"); }
  void set_Height(double) override {}
  PicturePanel* find_file_browser(std::int16_t n) override { return find(pictures, n); }
  SoundPanel* find_sound_ctrl(std::int16_t n) override { return find(sounds, n); }

  std::vector<std::unique_ptr<BenchTitle>> titles{101};
  std::vector<std::unique_ptr<BenchPicture>> pictures{101};
  std::vector<std::unique_ptr<BenchSound>> sounds{101};

 private:
  template <typename T>
  static T& add(std::vector<std::unique_ptr<T>>& array, std::int16_t n) {
    if (n < 0 || n > 100) throw PanelError("no slot");
    array[n] = std::make_unique<T>();
    return *array[n];
  }
  template <typename T>
  static T* find(std::vector<std::unique_ptr<T>>& array, std::int16_t n) {
    return n >= 0 && n <= 100 ? array[n].get() : nullptr;
  }
};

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
  for (const char* movie : {"main.swf", "intro.swf", "menu.swf", "resource/outro.swf"}) {
    bench::write_media(tree / movie, total * 15 / 100 / 4, seed++);
  }
  bench::write_media(folder / "chosen" / "new picture.jpg", 3 << 20, seed++);

  Archiver archiver;
  PackageCipher cipher;
  const auto status = pack_package(tree.string(), kPasswords.editable,
                                   (folder / "creative.qmf").string(), archiver, cipher);
  if (!status.ok()) {
    fprintf(stderr, "cannot make the package\n");
    std::exit(1);
  }
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int run_step(const fs::path& folder, const std::string& step) {
  // The editor's work folders go below the bench folder, not the system's temp folder.
  const fs::path temp = folder / "temp";
  fs::remove_all(temp);
  fs::create_directories(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  ScriptedAsker asker;
  ScopedAsker scoped(asker);

  BenchHost host;
  EditorCore editor(kPasswords, host);
  auto start = std::chrono::steady_clock::now();
  if (editor.open_duzezeda((folder / "creative.qmf").string()) != OpenOutcome::kOpened) {
    fprintf(stderr, "cannot open the package\n");
    return 1;
  }
  printf("open %.3f\n", since(start));
  // The user picks one new picture, which the flush imports.
  host.pictures[2]->current_pic((folder / "chosen" / "new picture.jpg").string());

  start = std::chrono::steady_clock::now();
  bool ok = false;
  if (step == "save") {
    ok = editor.save_duzezeda();
  } else {
    fs::remove(folder / "published.zip");
    asker.files = {(folder / "published.zip").string()};
    ok = editor.publish_duzezeda();
  }
  printf("%s %.3f\n", step.c_str(), since(start));
  for (const auto& m : asker.messages) {
    if (m.text != "Saved!") fprintf(stderr, "%s: %s\n", m.title.c_str(), m.text.c_str());
  }
  fs::remove_all(temp);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s make|save|publish FOLDER [SIZE_MB]\n", argv[0]);
    return 2;
  }
  const std::string step = argv[1];
  const fs::path folder = fs::absolute(argv[2]);
  if (step == "make") {
    make(folder, argc > 3 ? std::stoul(argv[3]) : 200);
    return 0;
  }
  if (step == "save" || step == "publish") return run_step(folder, step);
  fprintf(stderr, "unknown step %s\n", step.c_str());
  return 2;
}
