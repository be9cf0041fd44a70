#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QUrl>
#include <QWebEnginePage>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/qt_app.hpp"
#include "common/temp_dir.hpp"
#include "platform/flash/flash_view.hpp"

namespace brightloom {
namespace {

namespace fs = std::filesystem;

// WebEngine must be set up before the application object exists.
class FlashApp : public ::testing::Environment {
 public:
  void SetUp() override {
    // A child run of this program plays with WebGL turned off, as the settings file can ask.
    testing::qt_app(
        [] { prepare_flash_runtime(qEnvironmentVariable("BRIGHTLOOM_TEST_WEBGL") != "off"); });
  }
};
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new FlashApp);

// SWF bit fields run most significant bit first; each record starts on a byte.
class Bits {
 public:
  void put(std::int32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
  }
  std::string bytes() const {
    std::string out((bits_.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits_.size(); ++i) {
      if (bits_[i]) out[i / 8] = char(out[i / 8] | 0x80 >> (i % 8));
    }
    return out;
  }

 private:
  std::vector<bool> bits_;
};

void put_u16(std::string& out, int value) {
  out += char(value & 0xff);
  out += char(value >> 8 & 0xff);
}

void put_tag(std::string& out, int code, const std::string& body) {
  put_u16(out, code << 6 | 0x3f);  // long header fits every length
  for (int shift = 0; shift < 32; shift += 8) out += char(body.size() >> shift & 0xff);
  out += body;
}

struct Movie {
  double width = 100;  // pixels
  double height = 100;
  double frame_rate = 24;
  int version = 8;
  QColor background = Qt::white;
  std::optional<QColor> fill = std::nullopt;  // a rectangle over the whole stage
  std::string load_url = {};  // a movie that takes this one's place (getURL to "_level0")
};

// An uncompressed one-frame movie.
std::string make_movie(const Movie& movie) {
  const int w = static_cast<int>(std::lround(movie.width * 20));  // twips
  const int h = static_cast<int>(std::lround(movie.height * 20));
  Bits stage;
  stage.put(16, 5);
  for (int value : {0, w, 0, h}) stage.put(value, 16);

  std::string tags;
  const std::string rgb{char(movie.background.red()), char(movie.background.green()),
                        char(movie.background.blue())};
  put_tag(tags, 9, rgb);  // SetBackgroundColor
  if (movie.fill) {
    std::string shape;  // DefineShape: id, bounds, one solid fill, no line styles
    put_u16(shape, 1);
    shape += stage.bytes();
    shape +=
        {1, 0, char(movie.fill->red()), char(movie.fill->green()), char(movie.fill->blue()), 0};
    Bits records;
    records.put(1, 4);         // fill index bits
    records.put(0, 4);         // line index bits
    records.put(0b000101, 6);  // style change: fill style 1, move to
    records.put(16, 5);
    records.put(0, 16);
    records.put(0, 16);
    records.put(1, 1);
    for (auto [vertical, delta] : {std::pair{0, w}, {1, h}, {0, -w}, {1, -h}}) {
      records.put(0b11, 2);  // straight edge
      records.put(14, 4);    // 16-bit deltas
      records.put(0, 1);     // along one axis
      records.put(vertical, 1);
      records.put(delta, 16);
    }
    records.put(0, 6);  // end of shape
    shape += records.bytes();
    put_tag(tags, 2, shape);
    std::string place{char(0x02)};  // PlaceObject2 with a character
    put_u16(place, 1);              // depth
    put_u16(place, 1);              // character id
    put_tag(tags, 26, place);
  }
  if (!movie.load_url.empty()) {
    const std::string operands = movie.load_url + '\0' + "_level0" + '\0';
    std::string actions = "\x83";  // GetURL
    put_u16(actions, static_cast<int>(operands.size()));
    actions += operands + '\0';  // and the end of the actions
    put_tag(tags, 12, actions);  // DoAction
  }
  put_u16(tags, 1 << 6);  // ShowFrame
  put_u16(tags, 0);       // End

  std::string body = stage.bytes();
  put_u16(body, static_cast<int>(movie.frame_rate * 256));  // 8.8 fixed point
  put_u16(body, 1);                                         // frame count
  body += tags;
  std::string swf = "FWS";
  swf += char(movie.version);
  const std::size_t length = 8 + body.size();
  for (int shift = 0; shift < 32; shift += 8) swf += char(length >> shift & 0xff);
  return swf + body;
}

struct Parsed {
  double width;
  double height;
  double frame_rate;
  int swf_version;
};

// Everything a view says about the movies it is given.
struct Reports {
  explicit Reports(FlashView& view) {
    connections[0] = QObject::connect(&view, &FlashView::movie_parsed,
                                      [this](double w, double h, double rate, int v) {
                                        parsed.push_back({w, h, rate, v});
                                      });
    connections[1] = QObject::connect(&view, &FlashView::movie_failed,
                                      [this](const QString& reason) { failed.push_back(reason); });
  }
  ~Reports() {
    for (const auto& connection : connections) QObject::disconnect(connection);
  }
  // Whether the view has said anything yet.
  bool any() const { return !parsed.empty() || !failed.empty(); }
  std::vector<Parsed> parsed;
  std::vector<QString> failed;
  QMetaObject::Connection connections[2];
};

const fs::path kFixtures = BRIGHTLOOM_SOURCE_DIR "/tests/fixtures/flash";

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
             std::abs(a.blue() - b.blue()) <
         24;
}

TEST(FlashView, PlaysAMovieFromItsFolderAndShowsTheWholeStage) {
  TempDir temp;
  const QColor background(0x20, 0xa0, 0x60);
  const fs::path movie = temp / "work folder" / "main movie.swf";
  write_file(movie, make_movie({.width = 200.5,
                                .height = 100.25,
                                .frame_rate = 12.5,
                                .version = 10,
                                .background = background}));

  FlashView view;
  Reports reports(view);
  view.resize(400, 400);
  view.show();
  view.set_AllowFullScreen("True");
  view.DisableLocalSecurity();
  view.set_Movie(QString::fromStdString(movie.string()));

  ASSERT_TRUE(testing::wait_for([&] { return reports.any(); }));
  ASSERT_TRUE(reports.failed.empty()) << reports.failed.front().toStdString();
  ASSERT_EQ(reports.parsed.size(), 1u);
  // As the runtime gives it: twips / 20, fractions kept.
  EXPECT_DOUBLE_EQ(reports.parsed[0].width, 200.5);
  EXPECT_DOUBLE_EQ(reports.parsed[0].height, 100.25);
  EXPECT_DOUBLE_EQ(reports.parsed[0].frame_rate, 12.5);
  EXPECT_EQ(reports.parsed[0].swf_version, 10);

  // Shown whole at the widget's full width: a 400 x 200 band; above and below it the stage's
  // background colour goes on to the view's edges, as the control's ShowAll shows a movie.
  QImage shot;
  const bool painted = testing::wait_for(
      [&] {
        shot = view.grab().toImage();
        return near(shot.pixelColor(200, 200), background);
      },
      10000);
  ASSERT_TRUE(painted) << "centre shows " << shot.pixelColor(200, 200).name().toStdString();
  EXPECT_TRUE(near(shot.pixelColor(3, 110), background));
  EXPECT_TRUE(near(shot.pixelColor(396, 290), background));
  EXPECT_TRUE(near(shot.pixelColor(200, 40), background));
  EXPECT_TRUE(near(shot.pixelColor(200, 360), background));
  EXPECT_TRUE(near(shot.pixelColor(2, 2), background));
}

// Waits until the view's centre shows color; false with what it shows after the wait.
bool shows(FlashView& view, QColor color, QColor& shown, int timeout_ms = 15000) {
  return testing::wait_for(
      [&] {
        const QImage shot = view.grab().toImage();
        shown = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        return near(shown, color);
      },
      timeout_ms);
}

// A view warmed up ahead of its movie takes the movie whether it comes while the page still
// loads or after; the movie shows, and a movie that fails is reported as such.
TEST(FlashView, AWarmedUpViewPlaysTheMovieItIsGivenLater) {
  TempDir temp;
  const QColor background(0xc0, 0x40, 0x90);
  write_file(temp / "good.swf", make_movie({.width = 80, .height = 60, .background = background}));
  write_file(temp / "text.swf", "this is no movie");
  struct Case {
    const char* name;
    const char* file;
    bool after_page_loaded;
    bool plays;
  };
  const Case cases[] = {
      {"given while the page loads", "good.swf", false, true},
      {"given once the page is loaded", "good.swf", true, true},
      {"no movie, given once the page is loaded", "text.swf", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool loaded = false;
    FlashView view;
    Reports reports(view);
    view.resize(80, 60);
    view.show();
    QObject::connect(view.findChild<QWebEnginePage*>(), &QWebEnginePage::loadFinished,
                     [&](bool ok) { loaded = ok; });
    view.warm_up();
    if (c.after_page_loaded) {
      ASSERT_TRUE(testing::wait_for([&] { return loaded; }));
    }
    view.set_Movie(QString::fromStdString((temp / c.file).string()));
    ASSERT_TRUE(testing::wait_for([&] { return reports.any(); }));
    if (!c.plays) {
      EXPECT_TRUE(reports.parsed.empty());
      EXPECT_EQ(reports.failed.size(), 1u);
      continue;
    }
    ASSERT_TRUE(reports.failed.empty()) << reports.failed.front().toStdString();
    ASSERT_EQ(reports.parsed.size(), 1u);
    EXPECT_DOUBLE_EQ(reports.parsed[0].width, 80);
    QColor shown;
    EXPECT_TRUE(shows(view, background, shown)) << "shows " << shown.name().toStdString();
  }
}

// The runtime draws white until a movie's first frame has run; the view never shows that
// between the black page and the movie's own colour.
TEST(FlashView, NothingWhiteShowsBeforeTheMovie) {
  TempDir temp;
  const QColor background(0x20, 0x40, 0xc0);
  write_file(temp / "main.swf", make_movie({.background = background}));
  FlashView view;
  view.resize(100, 100);
  view.show();
  view.set_Movie(QString::fromStdString((temp / "main.swf").string()));
  // Looked at as often as the view can be grabbed: the white lasts a few frames.
  std::vector<QString> seen;
  QElapsedTimer clock;
  clock.start();
  bool painted = false;
  while (!painted && clock.elapsed() < 15000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const QImage shot = view.grab().toImage();
    const QColor shown = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    if (seen.empty() || seen.back() != shown.name()) seen.push_back(shown.name());
    painted = near(shown, background);
  }
  std::string shown;
  for (const QString& color : seen) shown += color.toStdString() + " ";
  ASSERT_TRUE(painted) << shown;
  for (const QString& color : seen) {
    EXPECT_TRUE(color == "#000000" || near(QColor(color), background)) << shown;
  }
}

TEST(FlashView, MovieLoadsFilesBesideIt) {
  TempDir temp;
  const QColor first(0x30, 0x30, 0xc0);
  const QColor next(0xd0, 0xc0, 0x20);
  write_file(temp / "main.swf",
             make_movie({.background = first, .load_url = "resource/next%20movie.swf"}));
  write_file(temp / "resource" / "next movie.swf", make_movie({.fill = next}));

  FlashView view;
  view.resize(100, 100);
  view.show();
  view.DisableLocalSecurity();
  view.set_Movie(QString::fromStdString((temp / "main.swf").string()));
  QColor shown;
  EXPECT_TRUE(shows(view, next, shown)) << "shows " << shown.name().toStdString();
}

// Movies of ours (tests/fixtures/flash, built with Haxe) that turn green when what they try
// works, blue when it fails.
TEST(FlashView, MoviesLoadByPostAndSeeLocalhost) {
  struct Case {
    const char* movie;
    const char* what;
  };
  const Case cases[] = {
      {"post_load.swf", "URLLoader POST of a file beside the movie"},
      {"local_host.swf", "LocalConnection to \"localhost:...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    fs::copy_file(kFixtures / c.movie, temp / c.movie);
    write_file(temp / "answer.txt", "posted");
    FlashView view;
    view.resize(100, 100);
    view.show();
    view.DisableLocalSecurity();
    view.set_Movie(QString::fromStdString((temp / c.movie).string()));
    QColor shown;
    EXPECT_TRUE(shows(view, Qt::green, shown)) << "shows " << shown.name().toStdString();
  }
}

TEST(FlashView, ViewsSharingTheHostServeTheirOwnFolders) {
  TempDir temp;
  const QColor colors[] = {QColor(0x20, 0x80, 0xe0), QColor(0xe0, 0x80, 0x20)};
  std::vector<std::unique_ptr<FlashView>> views;
  for (int i = 0; i < 2; ++i) {
    const fs::path movie = temp / ("folder" + std::to_string(i)) / "main.swf";
    write_file(movie, make_movie({.background = colors[i]}));
    views.push_back(std::make_unique<FlashView>());
    views.back()->resize(100, 100);
    views.back()->show();
    views.back()->DisableLocalSecurity();
    views.back()->set_Movie(QString::fromStdString(movie.string()));
  }
  for (int i = 0; i < 2; ++i) {
    QColor shown;
    EXPECT_TRUE(shows(*views[i], colors[i], shown))
        << "view " << i << " shows " << shown.name().toStdString();
  }
}

// A movie loads files named for its view by full path, as the studio's preview asks it to, and
// no others.
TEST(FlashView, MovieLoadsNamedFilesByFullPathOnly) {
  TempDir temp;
  const QColor first(0x30, 0x30, 0xc0);
  const QColor next(0xd0, 0xc0, 0x20);
  const fs::path elsewhere = fs::canonical(temp.path()) / "picked files" / "next movie.swf";
  write_file(elsewhere, make_movie({.fill = next}));
  const std::string url =
      "blflash://localhost/file" +
      QUrl::toPercentEncoding(QString::fromStdString(elsewhere.string()), "/").toStdString();
  write_file(temp / "work" / "main.swf", make_movie({.background = first, .load_url = url}));

  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "named" : "not named");
    FlashView view;
    view.resize(100, 100);
    view.show();
    view.DisableLocalSecurity();
    view.set_extra_files(named ? std::vector<std::string>{elsewhere.string()}
                               : std::vector<std::string>{});
    view.set_Movie(QString::fromStdString((temp / "work" / "main.swf").string()));
    QColor shown;
    if (named) {
      EXPECT_TRUE(shows(view, next, shown)) << "shows " << shown.name().toStdString();
    } else {
      ASSERT_TRUE(shows(view, first, shown)) << "shows " << shown.name().toStdString();
      EXPECT_FALSE(shows(view, next, shown, 3000));
    }
  }
}

TEST(FlashView, KeepsTheRuntimesPanelWhenAParsedMovieFails) {
  TempDir temp;
  fs::copy_file(kFixtures / "panic.swf", temp / "panic.swf");
  FlashView view;
  Reports reports(view);
  view.resize(300, 300);
  view.show();
  view.DisableLocalSecurity();
  view.set_Movie(QString::fromStdString((temp / "panic.swf").string()));

  ASSERT_TRUE(testing::wait_for([&] { return !reports.failed.empty(); }));
  EXPECT_EQ(reports.parsed.size(), 1u);
  EXPECT_FALSE(reports.failed.front().isEmpty());
  std::printf("runtime failure: %s\n", qPrintable(reports.failed.front()));
  // The runtime's error panel over the black movie, not a black view.
  int lit = 0;
  testing::wait_for(
      [&] {
        const QImage shot = view.grab().toImage();
        lit = 0;
        for (int y = 0; y < shot.height(); y += 10) {
          for (int x = 0; x < shot.width(); x += 10) lit += shot.pixelColor(x, y).lightness() > 60;
        }
        return lit > 50;
      },
      5000);
  EXPECT_GT(lit, 50);
}

// Run by the next test in a child process, so that each run sets up the runtime its own way:
// plays the blurred square and prints the renderer and the lightness across the square's edge.
TEST(FlashView, DISABLED_PlaysTheBlurredSquare) {
  TempDir temp;
  fs::copy_file(kFixtures / "blur.swf", temp / "blur.swf");
  FlashView view;
  Reports reports(view);
  view.resize(100, 100);
  view.show();
  if (qEnvironmentVariable("BRIGHTLOOM_TEST_WARM_UP") == "on") view.warm_up();
  view.set_Movie(QString::fromStdString((temp / "blur.swf").string()));
  ASSERT_TRUE(testing::wait_for([&] { return reports.any(); }));
  ASSERT_TRUE(reports.failed.empty()) << reports.failed.front().toStdString();
  QImage shot;
  ASSERT_TRUE(testing::wait_for(
      [&] {
        shot = view.grab().toImage();
        // the square on the black stage
        return shot.pixelColor(50, 50).lightness() > 128 && shot.pixelColor(3, 3).lightness() < 10;
      },
      10000));
  // Square from 30 to 70: 4 pixels outside and inside its left edge.
  std::printf("renderer=%s outside=%d inside=%d\n", qPrintable(view.renderer()),
              shot.pixelColor(26, 50).lightness(), shot.pixelColor(34, 50).lightness());
}

TEST(FlashView, DrawsWithWebGlWhereItCanElseOnACanvas) {
  struct Case {
    std::vector<const char*> environment;  // "NAME=value", or "NAME=" to unset
    const char* renderer;
    bool blurred;
  };
  const Case cases[] = {
      {{}, "wgpu-webgl", true},
      // The warm-up draws on a canvas of its own; the movie still gets WebGL.
      {{"BRIGHTLOOM_TEST_WARM_UP=on"}, "wgpu-webgl", true},
      {{"BRIGHTLOOM_TEST_WEBGL=off"}, "canvas", false},  // as the settings file can ask
      // No X server, so no GL at all: the runtime falls back by itself.
      {{"QT_QPA_PLATFORM=offscreen", "DISPLAY="}, "canvas", false},
  };
  for (const Case& c : cases) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString described = "as is";
    for (const QString setting : c.environment) {
      const QString name = setting.section('=', 0, 0);
      const QString value = setting.section('=', 1);
      value.isEmpty() ? env.remove(name) : env.insert(name, value);
      described = c.environment.size() > 1 && setting != c.environment.front()
                      ? described + " " + setting
                      : setting;
    }
    SCOPED_TRACE(described.toStdString());
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=FlashView.DISABLED_PlaysTheBlurredSquare"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    ASSERT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << out.toStdString() << child.readAllStandardError().toStdString();
    int outside = -1;
    int inside = -1;
    char renderer[32] = {};
    const qsizetype line = out.indexOf("renderer=");
    ASSERT_GE(line, 0) << out.toStdString();
    ASSERT_EQ(std::sscanf(out.mid(line).toLatin1().constData(),
                          "renderer=%31s outside=%d inside=%d", renderer, &outside, &inside),
              3);
    std::printf("%s: renderer %s, lightness %d outside the edge, %d inside\n",
                qPrintable(described), renderer, outside, inside);
    EXPECT_STREQ(renderer, c.renderer);
    if (c.blurred) {
      EXPECT_GT(outside, 40);
      EXPECT_LT(inside, 215);
    } else {
      EXPECT_LT(outside, 10);
      EXPECT_GT(inside, 245);
    }
  }
}

TEST(FlashView, ReportsMoviesItCannotPlayAndRecovers) {
  TempDir temp;
  const std::string good = make_movie({.width = 64, .height = 48});
  write_file(temp / "text.swf", "this is no movie");
  write_file(temp / "cut.swf", good.substr(0, 6));
  write_file(temp / "good.swf", good);
  struct Case {
    const char* file;
    bool plays;
  };
  const Case cases[] = {
      {"text.swf", false},
      {"missing.swf", false},
      {"cut.swf", false},
      {"good.swf", true},  // the same view plays again after failures
  };

  FlashView view;
  view.resize(200, 150);
  view.show();
  view.DisableLocalSecurity();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Reports reports(view);
    view.set_Movie(QString::fromStdString((temp / c.file).string()));
    ASSERT_TRUE(testing::wait_for([&] { return reports.any(); }));
    EXPECT_EQ(reports.parsed.size(), c.plays ? 1u : 0u);
    ASSERT_EQ(reports.failed.size(), c.plays ? 0u : 1u);
    if (!c.plays) {
      EXPECT_FALSE(reports.failed.front().isEmpty());
    }
  }
}

TEST(FlashReport, KeepsTheStageAsTheRuntimeGivesIt) {
  struct Case {
    const char* json;
    double width;
    double height;
  };
  const Case cases[] = {
      {R"({"kind":"parsed","token":3,"width":101.3,"height":25.3,"frameRate":24,"swfVersion":9})",
       101.3, 25.3},
      {R"({"kind":"parsed","token":3,"width":320,"height":240,"frameRate":24,"swfVersion":9})", 320,
       240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const FlashReport report = read_flash_report(c.json);
    EXPECT_EQ(report.kind, FlashReport::Kind::parsed);
    EXPECT_EQ(report.token, 3);
    EXPECT_DOUBLE_EQ(report.width, c.width);
    EXPECT_DOUBLE_EQ(report.height, c.height);
    EXPECT_DOUBLE_EQ(report.frame_rate, 24);
    EXPECT_EQ(report.swf_version, 9);
  }
}

}  // namespace
}  // namespace brightloom
