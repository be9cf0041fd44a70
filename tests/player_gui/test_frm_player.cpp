#include <gtest/gtest.h>

#include <zip.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/package_maker.hpp"
#include "common/player_window_states.hpp"
#include "common/qt_app.hpp"
#include "common/scoped_env.hpp"
#include "common/temp_dir.hpp"
#include "package/package.hpp"
#include "platform/asking.hpp"
#include "platform/cipher.hpp"
#include "platform/flash/flash_view.hpp"
#include "player/frm_player.hpp"
#include "support/settings.hpp"

namespace fs = std::filesystem;
using brightloom::testing::make_package;
using brightloom::testing::qt_app;
using brightloom::testing::ScopedEnv;

namespace brightloom {
namespace {

using testing::is_full_screen;
using testing::is_normal;
using testing::wait_for;

const PackagePasswords kPasswords{"editable-test-password", "published-test-password"};

// WebEngine is set up before the application object exists, as `play` does.
QApplication& flash_app() {
  return qt_app([] { prepare_flash_runtime(); });
}

void press_escape(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

// One player as `play` builds it, in a private temp path and current folder, with the user's
// answers scripted and the program's end recorded instead of carried out.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flash_app();
    asker.set_program_title("Brightloom Player");  // as play's asker
    tmpdir_.emplace("TMPDIR", temp.str());
    old_cwd_ = fs::current_path();
    fs::create_directories(cwd_path());
    fs::current_path(cwd_path());
  }

  void TearDown() override {
    form.reset();
    fs::current_path(old_cwd_);
    tmpdir_.reset();
  }

  fs::path cwd_path() const { return work / "cwd"; }
  fs::path base_folder() const { return temp.path() / "crypt_sys2"; }

  // A creative folder with config.xml and, when given, a main movie file.
  fs::path creative(const std::string& config, const std::string& movie = "main.swf") {
    const fs::path folder = work / ("creative" + std::to_string(++creatives_));
    write_file(folder / "config.xml", config);
    if (!movie.empty()) write_file(folder / movie, "FWS");
    write_file(folder / "resource" / "title.png", "png");
    return folder;
  }

  std::string package(const fs::path& folder, const std::string& name) {
    const std::string path = (work / name).string();
    const std::string errors = make_package(folder, path, kPasswords.editable);
    EXPECT_EQ(errors, "");
    return path;
  }

  frmPlayer& load(const std::string& args) {
    form = std::make_unique<frmPlayer>(args, kPasswords);
    form->end_program = [this] { ++ended; };
    form->Form_Load();
    return *form;
  }

  TempDir temp;  // the temp path
  TempDir work;  // packages, creatives and the current folder
  ScriptedAsker asker;
  ScopedAsker scoped{asker};
  std::unique_ptr<frmPlayer> form;
  int ended = 0;

 private:
  std::optional<ScopedEnv> tmpdir_;
  fs::path old_cwd_;
  int creatives_ = 0;
};

const char* kConfig = "<creative><main_swf>main.swf</main_swf></creative>";

TEST_F(PlayerTest, WithoutArgumentOrDefaultFileItSaysSoAndEnds) {
  frmPlayer& player = load("");
  ASSERT_EQ(asker.messages.size(), 1u);
  EXPECT_EQ(asker.messages[0].text, "Default file or command line arguments not found");
  EXPECT_EQ(asker.messages[0].title, "Brightloom Player");
  EXPECT_EQ(asker.messages[0].buttons, Buttons::kOk);
  EXPECT_EQ(ended, 1);
  // Ended within the load step: no switch was set up, the base folder stays.
  EXPECT_EQ(player.form_style, nullptr);
  EXPECT_TRUE(fs::is_directory(base_folder()));
  EXPECT_EQ(fs::status(base_folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(PlayerTest, OpensThePackageOfTheCommandLineOrDefaultYrkInTheCurrentFolder) {
  const fs::path creative_folder = creative(kConfig);
  const std::string qmf = package(creative_folder, "my creative.qmf");
  // A published package: default.yrk is opened with the published password.
  const std::string yrk = (cwd_path() / "default.yrk").string();
  ASSERT_EQ(make_package(creative_folder, yrk, kPasswords.published), "");

  struct Case {
    std::string args;
  };
  const Case cases[] = {
      {qmf},
      {"\"" + qmf + "\""},  // quoted by a shell or a shortcut
      {""},                 // default.yrk in the current folder
  };
  for (const Case& c : cases) {
    asker.messages.clear();
    frmPlayer& player = load(c.args);
    EXPECT_EQ(asker.texts(), std::vector<std::string>{}) << c.args;
    EXPECT_EQ(ended, 0) << c.args;
    ASSERT_NE(player.form_style, nullptr);
    const std::string folder = player.package.package_folder;
    EXPECT_EQ(fs::path(folder).parent_path(), base_folder()) << c.args;
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "resource" / "title.png")) << c.args;
    EXPECT_EQ(player.ShockwaveFlash1->Movie().toStdString(), folder + "/main.swf") << c.args;
  }
}

TEST_F(PlayerTest, ReportsWhatKeepsTheMovieFromPlaying) {
  struct Case {
    const char* name;
    std::string config;
    std::string movie_file;
    bool damaged;
    std::vector<std::string> messages;
    Icon icon;
    std::string movie;  // relative to the work folder; "" for none
  };
  const Case cases[] = {
      {"no main_swf",
       "<creative><title type=\"title_image\">t.png</title></creative>",
       "main.swf",
       false,
       {"Error in XML parsing for main_swf"},
       Icon::kNone,
       ""},
      {"config not well-formed",
       "<creative><main_swf>main.swf</main_swf>",
       "main.swf",
       false,
       {},
       Icon::kNone,
       ""},
      {"main_swf names a missing file",
       "<creative><main_swf>gone.swf</main_swf></creative>",
       "",
       false,
       {},
       Icon::kNone,
       "gone.swf"},
      {"not a package",
       kConfig,
       "main.swf",
       true,
       {"File not compatible. Decryption failed"},
       Icon::kExclamation,
       ""},
  };
  for (const Case& c : cases) {
    asker.messages.clear();
    std::string path = package(creative(c.config, c.movie_file), std::string(c.name) + ".qmf");
    if (c.damaged) write_file(path, "this is no package");

    frmPlayer& player = load(path);
    EXPECT_EQ(asker.texts(), c.messages) << c.name;
    for (const Message& m : asker.messages) {
      EXPECT_EQ(m.title, "Brightloom Player") << c.name;
      EXPECT_EQ(m.icon, c.icon) << c.name;
    }
    const std::string expected =
        c.movie.empty() ? "" : player.package.package_folder + "/" + c.movie;
    EXPECT_EQ(player.ShockwaveFlash1->Movie().toStdString(), expected) << c.name;
    // The window opens whatever went wrong.
    EXPECT_NE(player.form_style, nullptr) << c.name;
    EXPECT_EQ(ended, 0) << c.name;
  }
}

// The package is unpacked beside the event loop; what the unpacking says is still said on the
// window's thread, each error in turn and then the report.
TEST_F(PlayerTest, ExtractionErrorsComeInOrderBeforeTheReport) {
  const fs::path zip_path = work / "climb.zip";
  int error = 0;
  zip_t* z = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const char* name : {"config.xml", "../first.txt", "/second.txt"}) {
    ASSERT_GE(zip_file_add(z, name, zip_source_buffer(z, kConfig, std::strlen(kConfig), 0),
                           ZIP_FL_ENC_UTF_8),
              0);
  }
  ASSERT_EQ(zip_close(z), 0);
  PackageCipher cipher;
  cipher.Password(kPasswords.editable);
  const std::string qmf = (work / "climb.qmf").string();
  ASSERT_EQ(cipher.EncryptFile(zip_path.string(), qmf), 0);

  frmPlayer& player = load(qmf);
  const std::vector<std::string> texts = asker.texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].rfind("Error: Refused the entry \"../first.txt\"", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1].rfind("Error: Refused the entry \"/second.txt\"", 0), 0u) << texts[1];
  EXPECT_EQ(texts[2], "File was not extracted!");
  EXPECT_EQ(asker.messages[2].title, "Extract report");
  EXPECT_EQ(player.ShockwaveFlash1->Movie().toStdString(), "");
}

TEST_F(PlayerTest, ClosingRemovesTheWholeBaseFolder) {
  const std::string qmf = package(creative(kConfig), "a.qmf");
  // Another player's work folder under the same base goes as well.
  write_file(base_folder() / " 123.5" / "config.xml", "<r/>");
  frmPlayer& player = load(qmf);
  ASSERT_TRUE(fs::is_directory(player.package.package_folder));
  player.show();
  ASSERT_TRUE(wait_for([&] { return player.isVisible(); }));

  EXPECT_TRUE(player.close());
  EXPECT_FALSE(fs::exists(base_folder()));
  EXPECT_EQ(asker.messages.size(), 0u);
}

// Two players from one temp folder: closing one leaves the other's folder, and the base with
// it; the last one out takes the base.
TEST_F(PlayerTest, ClosingKeepsWhatAnotherRunningPlayerHolds) {
  const std::string qmf = package(creative(kConfig), "a.qmf");
  auto other = std::make_unique<WorkFolder>(make_work_folder(base_folder().string() + "/"));
  write_file(fs::path(other->path()) / "config.xml", "<r/>");
  frmPlayer& player = load(qmf);
  const std::string own = player.package.package_folder;
  ASSERT_TRUE(fs::is_directory(own));
  player.Form_Unload();
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(fs::path(other->path()) / "config.xml"));

  other.reset();  // that player ends too, without its clean-up
  frmPlayer& next = load(qmf);
  next.Form_Unload();
  EXPECT_FALSE(fs::exists(base_folder()));
}

// A player killed while it played left its decrypted folder: the next start takes it.
TEST_F(PlayerTest, TheNextStartRemovesFoldersNobodyHolds) {
  const std::string qmf = package(creative(kConfig), "a.qmf");
  write_file(base_folder() / " 7.5" / "config.xml", "<decrypted/>");
  const WorkFolder held = make_work_folder(base_folder().string() + "/");
  frmPlayer& player = load(qmf);
  EXPECT_FALSE(fs::exists(base_folder() / " 7.5"));
  EXPECT_TRUE(fs::is_directory(held.path()));
  EXPECT_TRUE(fs::is_directory(player.package.package_folder));
}

// Without the settings file no password is known: the player says so, names where it looked,
// and ends before it makes or unpacks anything.
TEST_F(PlayerTest, WithoutTheSettingsItNamesTheFilesAndDoesNothingElse) {
  const std::string qmf = package(creative(kConfig), "a.qmf");
  const std::string yrk = (cwd_path() / "default.yrk").string();
  ASSERT_EQ(make_package(creative(kConfig), yrk, kPasswords.published), "");
  ScopedEnv config_home("XDG_CONFIG_HOME", (work.path() / "config").string());
  struct Case {
    std::string args;
    PackagePasswords passwords;
    std::string key;
  };
  const Case cases[] = {
      {qmf, {"", ""}, "editable_password"},
      {"", {"", ""}, "published_password"},
      {qmf, {"", kPasswords.published}, "editable_password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    asker.messages.clear();
    ended = 0;
    form = std::make_unique<frmPlayer>(c.args, c.passwords);
    form->end_program = [this] { ++ended; };
    form->Form_Load();
    ASSERT_EQ(asker.messages.size(), 1u);
    EXPECT_EQ(asker.messages[0].text, missing_passwords_text({c.key}));
    EXPECT_NE(
        asker.messages[0].text.find((work.path() / "config/brightloom/brightloom.conf").string()),
        std::string::npos);
    EXPECT_EQ(asker.messages[0].title, "Brightloom Player");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(form->form_style, nullptr);
    EXPECT_FALSE(fs::exists(base_folder()));
  }
}

TEST_F(PlayerTest, FlashControlStartsAboveTheClientAreaAndFollowsTheOuterSize) {
  frmPlayer& player = load(package(creative(kConfig), "a.qmf"));
  player.show();
  ASSERT_TRUE(wait_for([&] { return player.isVisible(); }));
  for (const QSize size : {QSize(789, 615), QSize(500, 300), QSize(1000, 700)}) {
    player.resize(size);
    ASSERT_TRUE(wait_for([&] { return player.size() == size; })) << size.width();
    // The outer size, and at least down to the bottom of the client area (offscreen windows
    // have no frame).
    const QRect outer = player.frameGeometry();
    EXPECT_EQ(player.ShockwaveFlash1->geometry(),
              QRect(0, -8, std::max(outer.width(), size.width()),
                    std::max(outer.height(), size.height() + 8)))
        << size.width();
  }
}

TEST_F(PlayerTest, FirstActivationGoesFullScreenLaterOnesDoNot) {
  frmPlayer& player = load(package(creative(kConfig), "a.qmf"));
  player.show();
  player.activateWindow();
  ASSERT_TRUE(wait_for([&] { return is_full_screen(player); }));

  press_escape(&player);
  ASSERT_TRUE(wait_for([&] { return is_normal(player); }));

  // Away to another window and back: the player stays a normal window.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(wait_for([&] { return other.isActiveWindow(); }));
  player.activateWindow();
  ASSERT_TRUE(wait_for([&] { return player.isActiveWindow(); }));
  QApplication::processEvents();
  EXPECT_TRUE(is_normal(player));
}

TEST_F(PlayerTest, ButtonSwitchesToFullScreenAndEscBack) {
  frmPlayer& player = load(package(creative(kConfig), "a.qmf"));
  player.show();
  player.activateWindow();
  ASSERT_TRUE(wait_for([&] { return is_full_screen(player); }));
  press_escape(&player);
  ASSERT_TRUE(wait_for([&] { return is_normal(player); }));
  ASSERT_FALSE(player.cmd_fullscreen->pixmap().isNull());
  EXPECT_EQ(player.cmd_fullscreen->pixmap().size(), QSize(100, 35));

  for (int round = 0; round < 2; ++round) {
    const QPointF inside(50, 17);
    QMouseEvent press(QEvent::MouseButtonPress, inside, player.cmd_fullscreen->mapToGlobal(inside),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside,
                        player.cmd_fullscreen->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(player.cmd_fullscreen, &press);
    QApplication::sendEvent(player.cmd_fullscreen, &release);
    ASSERT_TRUE(wait_for([&] { return is_full_screen(player); })) << round;
    // Nothing but Esc leaves full screen: ticks alone change nothing.
    player.Timer1_Timer();
    EXPECT_TRUE(is_full_screen(player)) << round;

    press_escape(player.ShockwaveFlash1);
    player.Timer1_Timer();
    EXPECT_TRUE(is_normal(player)) << round;
    // Esc in the normal window changes nothing.
    press_escape(&player);
    player.Timer1_Timer();
    EXPECT_TRUE(is_normal(player)) << round;
  }
}

// An Esc that closes a message of the opening reaches the poll before the switch exists.
class EscapingAsker : public ScriptedAsker {
 public:
  QWidget* target = nullptr;

 protected:
  Answer show_message(const Message& message) override {
    press_escape(target);
    // The message stays on screen for a while; the timer keeps ticking meanwhile.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 10);
    press_escape(target);
    return ScriptedAsker::show_message(message);
  }
};

TEST_F(PlayerTest, EscWhileAnOpeningMessageIsUpDoesNotUndoTheFirstFullScreen) {
  const std::string path = package(creative(kConfig), "a.qmf");
  write_file(path, "damaged");
  EscapingAsker escaping;
  ScopedAsker use(escaping);
  QWidget other;
  escaping.target = &other;

  frmPlayer& player = load(path);
  ASSERT_EQ(escaping.texts(), std::vector<std::string>{"File not compatible. Decryption failed"});
  // From here on only the test ticks, so a press still latched would act after the switch.
  player.Timer1->stop();
  player.show();
  player.activateWindow();
  ASSERT_TRUE(wait_for([&] { return is_full_screen(player); }));
  player.Timer1_Timer();
  EXPECT_TRUE(is_full_screen(player));
}

TEST(EscPoll, LatchesPressesOfTheProgramUntilTheNextQuery) {
  flash_app();
  QWidget window;
  EscPoll poll;
  struct Case {
    const char* name;
    std::function<void()> between;
    std::vector<bool> answers;  // of consecutive queries
  };
  const Case cases[] = {
      {"nothing", [] {}, {false}},
      {"press and release", [&] { press_escape(&window); }, {true, false}},
      {"two presses",
       [&] {
         press_escape(&window);
         press_escape(&window);
       },
       {true, false}},
      {"another key",
       [&] {
         QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
         QApplication::sendEvent(&window, &a);
       },
       {false}},
  };
  for (const Case& c : cases) {
    c.between();
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      EXPECT_EQ(poll.escape_pressed(), c.answers[i]) << c.name << " query " << i;
    }
  }
  EXPECT_FALSE(poll.sees_other_programs());  // offscreen: the program's own keys only
}

}  // namespace
}  // namespace brightloom
