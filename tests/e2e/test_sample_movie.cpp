#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/package_maker.hpp"
#include "common/temp_dir.hpp"
#include "e2e/x_session.hpp"
#include "player/frm_player.hpp"
#include "support/paths.hpp"
#include "support/settings.hpp"
#include "support/twips.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace brightloom::testing {
namespace {

// Where the sample movie puts things on its 640 x 480 stage.
constexpr int kStageWidth = 640;
constexpr int kStageHeight = 480;
const QColor kBackground(0x1b, 0x24, 0x3a);
constexpr double kTitleX = 15.5, kTitleY = 10;  // the 609 x 177 title, centred in its box
constexpr double kPictureX = 20, kPictureY = 200;
constexpr double kLaneLeft = 360, kLaneRight = 620, kSquareTop = 300, kSquareSize = 40;

bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The whole X screen.
QImage screenshot() {
  const std::vector<std::uint32_t> pixels = screen_rows(0, XSession::kScreenHeight);
  if (pixels.empty()) return {};
  QImage shot(XSession::kScreenWidth, XSession::kScreenHeight, QImage::Format_RGB32);
  for (int y = 0; y < shot.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(shot.scanLine(y));
    for (int x = 0; x < shot.width(); ++x) {
      line[x] = 0xff000000u | pixels[static_cast<std::size_t>(y) * shot.width() + x];
    }
  }
  return shot;
}

// The movie's stage as shown: its background runs along the stage's left, right and bottom
// edges (the player's button bar may hide the top), and "show all" keeps the proportions.
struct Stage {
  double left = 0, top = 0, scale = 0;
  QPointF to_screen(double x, double y) const { return {left + x * scale, top + y * scale}; }
};

std::optional<Stage> find_stage(const QImage& shot) {
  int left = shot.width(), right = -1, bottom = -1;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (!near(shot.pixelColor(x, y), kBackground, 3)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (right - left < kStageWidth / 2) return std::nullopt;
  Stage stage;
  stage.left = left;
  stage.scale = double(right - left + 1) / kStageWidth;
  stage.top = bottom + 1 - kStageHeight * stage.scale;
  return stage;
}

// Share of a grid of the picture's points whose colour shows at the place the movie gives it.
double share_shown(const QImage& shot, const Stage& stage, const QImage& picture, double x,
                   double y) {
  int matches = 0, points = 0;
  for (int gy = 1; gy < 10; ++gy) {
    for (int gx = 1; gx < 10; ++gx) {
      const int px = picture.width() * gx / 10, py = picture.height() * gy / 10;
      const QPoint at = stage.to_screen(x + px + 0.5, y + py + 0.5).toPoint();
      ++points;
      if (shot.rect().contains(at) && near(shot.pixelColor(at), picture.pixelColor(px, py), 24)) {
        ++matches;
      }
    }
  }
  return double(matches) / points;
}

// The square: the screen pixels of its colour in its lane, as their count and middle.
struct Square {
  int pixels = 0;
  double middle_x = 0;
};

Square find_square(const QImage& shot, const Stage& stage, const QColor& colour) {
  Square square;
  const QPoint from = stage.to_screen(kLaneLeft, kSquareTop).toPoint();
  const QPoint to = stage.to_screen(kLaneRight, kSquareTop + kSquareSize).toPoint();
  double sum_x = 0;
  for (int y = from.y() + 1; y < to.y() - 1; ++y) {
    for (int x = from.x(); x < to.x(); ++x) {
      if (!shot.rect().contains(x, y) || !near(shot.pixelColor(x, y), colour, 8)) continue;
      ++square.pixels;
      sum_x += x;
    }
  }
  if (square.pixels > 0) square.middle_x = (sum_x / square.pixels - stage.left) / stage.scale;
  return square;
}

// The real `play` on the sample creative, or on one made from it, checked on the screen.
class SampleMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XSession::get();
    fs::copy(fs::path(BRIGHTLOOM_SOURCE_DIR) / "assets" / "sample", creative,
             fs::copy_options::recursive);
  }

  void play(const std::string& package) {
    ASSERT_EQ(make_package(creative, package, load_package_passwords().editable), "");
    player = std::make_unique<Child>(
        std::vector<std::string>{play_program(), package},
        std::vector<std::string>{"TMPDIR=" + temp.str(),
                                 "BRIGHTLOOM_REPORT_FILE=" + (work / "report.txt").string(),
                                 "QT_QPA_PLATFORM="});
  }

  // Polls the screen until check holds for a shot (generous: the runtime compiles first).
  bool wait_for_screen(const std::function<bool(const QImage&, const Stage&)>& check) {
    const bool seen = wait_until(
        [&] {
          last_shot = screenshot();
          const auto stage = find_stage(last_shot);
          return stage && check(last_shot, *stage);
        },
        60s);
    if (!seen) {
      const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      last_shot.save(QString::fromStdString(name + ".png"));
      ADD_FAILURE() << "the screen never showed it; last screen in " << name << ".png ("
                    << read_file(work / "report.txt") << ")";
    }
    return seen;
  }

  void TearDown() override {
    if (!player) return;
    if (const unsigned long w = find_window(player->pid(), "Brightloom Duzezeda Player")) {
      request_close(w);
      int code = -1;
      EXPECT_TRUE(player->wait_exit(20s, code));
    }
  }

  TempDir temp;  // the player's temp path
  TempDir work;  // creative, package, report
  fs::path creative = work / "creative";
  std::unique_ptr<Child> player;
  QImage last_shot;
};

TEST_F(SampleMovieTest, ShowsTheTitleThePictureAndTheSquareMovingInItsColour) {
  const QImage title(QString::fromStdString((creative / "resource" / "title.png").string()));
  const QImage picture(QString::fromStdString((creative / "resource" / "picture.png").string()));
  ASSERT_FALSE(title.isNull());
  ASSERT_FALSE(picture.isNull());
  play((work / "sample.qmf").string());

  const QColor orange(0xf0, 0x7a, 0x28);
  double first_x = -1;
  EXPECT_TRUE(wait_for_screen([&](const QImage& shot, const Stage& stage) {
    const Square square = find_square(shot, stage, orange);
    if (square.pixels > 0 && first_x < 0) first_x = square.middle_x;
    // The title's top rows may lie under the player's button bar.
    return share_shown(shot, stage, picture, kPictureX, kPictureY) > 0.9 &&
           share_shown(shot, stage, title, kTitleX, kTitleY) > 0.7 &&
           square.pixels > kSquareSize * kSquareSize * stage.scale * stage.scale / 2 &&
           std::abs(square.middle_x - first_x) > 5;  // it moves
  }));
}

TEST_F(SampleMovieTest, AnotherPictureAndColourShowAndBadValuesLeaveTheirPartsEmpty) {
  // Four coloured quarters, so that a misplaced or mirrored picture shows.
  QImage other(320, 240, QImage::Format_RGB32);
  {
    QPainter p(&other);
    p.fillRect(0, 0, 160, 120, QColor(0xd0, 0x20, 0x40));
    p.fillRect(160, 0, 160, 120, QColor(0xf0, 0xd0, 0x20));
    p.fillRect(0, 120, 160, 120, QColor(0x20, 0xa0, 0x60));
    p.fillRect(160, 120, 160, 120, QColor(0x80, 0x40, 0xc0));
  }
  ASSERT_TRUE(other.save(QString::fromStdString((creative / "resource" / "other.png").string())));
  // A title file that is missing, the picture by a "\" path, no sound entry, a speed that is
  // no number, the blue option chosen.
  write_file(creative / "config.xml",
             "<creative>\n"
             "  <main_swf>main.swf</main_swf>\n"
             "  <title type=\"title_image\">resource/gone.png</title>\n"
             "  <picture type=\"image\" label=\"Picture\" desc=\"d\" "
             "default_value=\"resource/picture.png\">resource\\other.png</picture>\n"
             "  <speed type=\"slider\" label=\"Speed\" desc=\"d\" min=\"1\" max=\"10\" "
             "default_value=\"5\">fast</speed>\n"
             "  <colour type=\"combo\" label=\"Colour\" desc=\"d\">"
             "<option label=\"Orange\">0xF07A28</option>"
             "<option label=\"Blue\">0x3A7BFF</option>0x3A7BFF</colour>\n"
             "</creative>\n");
  play((work / "other.qmf").string());

  const QColor blue(0x3a, 0x7b, 0xff);
  const QImage empty_title = [] {
    QImage image(609, 177, QImage::Format_RGB32);
    image.fill(kBackground);
    return image;
  }();
  int still_shots = 0;
  EXPECT_TRUE(wait_for_screen([&](const QImage& shot, const Stage& stage) {
    const Square square = find_square(shot, stage, blue);
    const bool at_rest =
        square.pixels > kSquareSize * kSquareSize * stage.scale * stage.scale / 2 &&
        std::abs(square.middle_x - (kLaneLeft + kSquareSize / 2)) < 2;
    still_shots = at_rest ? still_shots + 1 : 0;
    return share_shown(shot, stage, other, kPictureX, kPictureY) > 0.9 &&
           share_shown(shot, stage, empty_title, kTitleX, kTitleY) > 0.9 && still_shots >= 5;
  }));
}

// Full screen on a 5:4 screen the 4:3 stage fills the width, and the bands of the stage's
// colour above and below it in the Flash control are equal: the movie is centred, not pinned to
// the top left. The control reaches above the screen by its design place.
TEST_F(SampleMovieTest, TheStageIsCentredOnAScreenOfAnotherShape) {
  play((work / "sample.qmf").string());
  int band_above = -1, band_below = -1;
  EXPECT_TRUE(wait_for_screen([&](const QImage& shot, const Stage& stage) {
    int top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
      if (!near(shot.pixelColor(shot.width() / 2, y), kBackground, 3)) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    band_above = top;
    band_below = shot.height() - 1 - bottom;
    // Whole width: the player is full screen and the stage is scaled to fit.
    return stage.left == 0 && std::abs(stage.scale - 2.0) < 0.01 && band_above > 0;
  }));
  const int hidden = -twips_to_pixels(frmPlayer::kFlashTop);
  EXPECT_NEAR(hidden + band_above, band_below, 1);
  EXPECT_NEAR(hidden + band_above, (XSession::kScreenHeight + hidden - kStageHeight * 2) / 2, 1);
}

}  // namespace
}  // namespace brightloom::testing
