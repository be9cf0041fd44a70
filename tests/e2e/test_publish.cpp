#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/package_maker.hpp"
#include "common/scoped_env.hpp"
#include "common/temp_dir.hpp"
#include "e2e/x_session.hpp"
#include "platform/asking.hpp"
#include "studio/editor_core.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace brightloom::testing {
namespace {

// The sample published from the editor, unpacked with unzip as a recipient would, and its
// own `play` started there without arguments.
TEST(Publish, ThePublishedArchivePlaysWhereItIsUnpacked) {
  XSession::get();
  TempDir work;
  TempDir studio_temp;
  ScopedEnv tmpdir("TMPDIR", studio_temp.str());
  ScriptedAsker asker;
  ScopedAsker scoped(asker);

  // Passwords of the author's own: the player must take its password from the archive alone.
  const PackagePasswords passwords{"e2e editable", "e2e published"};
  const std::string package = (work / "sample.qmf").string();
  ASSERT_EQ(make_package(fs::path(BRIGHTLOOM_SOURCE_DIR) / "assets" / "sample", package,
                         passwords.editable),
            "");
  EditorCore editor(passwords);
  ASSERT_EQ(editor.open_duzezeda(package), OpenOutcome::kOpened);
  const std::string archive = (work / "creative.zip").string();
  asker.files = {archive};
  ASSERT_TRUE(editor.publish_duzezeda()) << ::testing::PrintToString(asker.texts());

  const fs::path out = work / "unpacked";
  ASSERT_EQ(run({"unzip", "-q", archive, "-d", out.string()}), 0);
  struct stat st {};
  ASSERT_EQ(::stat((out / "play").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);

  TempDir player_temp;
  TempDir no_user_settings;
  const fs::path report = work / "report.txt";
  Child play({(out / "play").string()},
             {"TMPDIR=" + player_temp.str(), "BRIGHTLOOM_REPORT_FILE=" + report.string(),
              "XDG_CONFIG_HOME=" + no_user_settings.str(), "QT_QPA_PLATFORM="},
             out.string());
  bool parsed = false;
  wait_until(
      [&] {
        const std::string lines = "\n" + read_file(report);
        parsed = lines.find("\nparsed ") != std::string::npos;
        return parsed || !play.running();
      },
      60s);
  EXPECT_TRUE(parsed) << read_file(report);

  if (const unsigned long w = find_window(play.pid(), "Brightloom Duzezeda Player")) {
    request_close(w);
    int code = -1;
    EXPECT_TRUE(play.wait_exit(20s, code));
  }
}

}  // namespace
}  // namespace brightloom::testing
