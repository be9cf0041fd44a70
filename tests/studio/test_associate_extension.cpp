/*
 * Tests how the editable package type is registered with the desktop, with XDG_DATA_HOME pointed
 * at a temp folder. associate_extension writes the MIME package, the desktop entry, the
 * mimeapps.list default line and the icon. check_file_type writes only when the command read back
 * by registered_open_command does not already hold the program path, and returns whether it wrote.
 * Messages go to a ScriptedAsker. The cases cover repeated starts, a moved program, quoting of the
 * Exec path, a bad extension, merging into an existing mimeapps.list, a missing icon and the
 * data-home fallback.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/scoped_env.hpp"
#include "common/temp_dir.hpp"
#include "platform/asking.hpp"
#include "studio/startup.hpp"
#include "support/associate_extension.hpp"

namespace fs = std::filesystem;

namespace brightloom {
namespace {

class Association : public ::testing::Test {
 protected:
  // Every message carries this title, as the dot-extension test checks.
  void SetUp() override { asker_.set_program_title("Brightloom Vantora"); }

  // The three files the registration writes, all under the temp data folder.
  fs::path package_file() const { return data_ / "mime/packages/brightloomeditable.xml"; }
  fs::path desktop_file() const { return data_ / "applications/brightloomeditable.desktop"; }
  fs::path mimeapps() const { return data_ / "applications/mimeapps.list"; }

  TempDir tmp_;
  fs::path data_ = tmp_ / "data";
  // Members are built in declaration order, so data_ is already set when the environment variable
  // takes it; the old value returns when the fixture ends.
  testing::ScopedEnv data_home_{"XDG_DATA_HOME", data_.string()};
  ScriptedAsker asker_;
  ScopedAsker scoped_{asker_};
};

// A first start on empty data returns true and writes the type with its *.qmf glob, an Exec line
// ending in %f and the default line, without showing any message.
TEST_F(Association, FirstStartRegistersTypeGlobCommandAndDefault) {
  const std::string own = (tmp_ / "bin/studio").string();
  EXPECT_TRUE(check_file_type(own));

  const std::string package = read_file(package_file());
  EXPECT_NE(package.find("<mime-type type=\"application/x-brightloomeditable\">"),
            std::string::npos);
  EXPECT_NE(package.find("<comment>BrightloomEditable</comment>"), std::string::npos);
  EXPECT_NE(package.find("<glob pattern=\"*.qmf\"/>"), std::string::npos);

  const std::string desktop = read_file(desktop_file());
  EXPECT_NE(desktop.find("\nExec=" + own + " %f\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nMimeType=application/x-brightloomeditable;\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nIcon=application-x-brightloomeditable\n"), std::string::npos);
  EXPECT_NE(
      read_file(mimeapps())
          .find("[Default "
                "Applications]\napplication/x-brightloomeditable=brightloomeditable.desktop\n"),
      std::string::npos);
  EXPECT_EQ(registered_open_command("BrightloomEditable"), own + " %f");
  EXPECT_TRUE(asker_.messages.empty());
}

// The deleted MIME package would come back and the desktop file's time would change if the second
// start wrote anything.
TEST_F(Association, SecondStartFromTheSamePlaceWritesNothing) {
  const std::string own = (tmp_ / "bin/studio").string();
  ASSERT_TRUE(check_file_type(own));
  fs::remove(package_file());
  const auto desktop_time = fs::last_write_time(desktop_file());

  EXPECT_FALSE(check_file_type(own));
  EXPECT_FALSE(fs::exists(package_file()));
  EXPECT_EQ(fs::last_write_time(desktop_file()), desktop_time);
}

// The first call registers registered, the second tries own; a different letter case counts as
// another program, but an own path contained in the registered one, as /opt/vantora/stud in
// /opt/vantora/studio, does not rewrite.
TEST_F(Association, RegistersAgainWhenTheProgramPathChanges) {
  struct Case {
    const char* registered;
    const char* own;
    bool writes;
  };
  const Case cases[] = {
      {"/opt/vantora/studio", "/opt/vantora/studio", false},
      {"/opt/vantora/studio", "/home/u/vantora/studio", true},
      {"/Opt/Vantora/studio", "/opt/vantora/studio", true},  // other letter case
      {"/opt/vantora/studio", "/opt/vantora/stud", false},   // contained counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.registered) + " / " + c.own);
    // Wiped each time, so each case starts with nothing registered.
    fs::remove_all(data_);
    ASSERT_TRUE(check_file_type(c.registered));
    EXPECT_EQ(check_file_type(c.own), c.writes);
    EXPECT_EQ(registered_open_command("BrightloomEditable"),
              std::string(c.writes ? c.own : c.registered) + " %f");
  }
}

TEST_F(Association, ExecArgumentIsQuotedOnlyWhenItMustBe) {
  struct Case {
    std::string path;
    std::string exec;  // as written in the file
  };
  const Case cases[] = {
      {"/usr/lib/brightloom/studio", "/usr/lib/brightloom/studio"},
      {"/home/u/My Programs/studio", "\"/home/u/My Programs/studio\""},
      {"/opt/a$b/studio", "\"/opt/a\\\\$b/studio\""},
      {"/opt/say \"hi\"/studio", "\"/opt/say \\\\\"hi\\\\\"/studio\""},
      {"/opt/back\\slash/studio", "\"/opt/back\\\\\\\\slash/studio\""},
      {"/opt/it's/studio", "\"/opt/it's/studio\""},
      {"/opt/100%/studio", "/opt/100%%/studio"},
      {"/opt/50% off/studio", "\"/opt/50%% off/studio\""},
      {"/opt/tick`/studio", "\"/opt/tick\\\\`/studio\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(quote_exec_argument(c.path), c.exec);
    // Reading back must undo the quoting and escaping to give exactly the path plus " %f"; only
    // then does check_file_type find nothing to write.
    associate_extension("qmf", c.path, "BrightloomEditable");
    EXPECT_NE(read_file(desktop_file()).find("\nExec=" + c.exec + " %f\n"), std::string::npos);
    // Read back, the command names the program exactly, so the next start writes nothing.
    EXPECT_EQ(registered_open_command("BrightloomEditable"), c.path + " %f");
    EXPECT_FALSE(check_file_type(c.path));
  }
}

TEST_F(Association, ExtensionWithADotShowsTheMessageAndWritesNothing) {
  // A leading, inner or trailing dot is refused alike with a plain OK message, and not even the
  // data folder is made.
  for (const char* extension : {".qmf", "q.mf", "qmf."}) {
    SCOPED_TRACE(extension);
    asker_.messages.clear();
    associate_extension(extension, "/opt/vantora/studio", "BrightloomEditable");
    ASSERT_EQ(asker_.messages.size(), 1u);
    EXPECT_EQ(asker_.messages[0].text, "Extension has . in it. Remove and try again.");
    EXPECT_EQ(asker_.messages[0].title, "Brightloom Vantora");
    EXPECT_EQ(asker_.messages[0].buttons, Buttons::kOk);
    EXPECT_EQ(asker_.messages[0].icon, Icon::kNone);
    EXPECT_FALSE(fs::exists(data_));
  }
}

// The type's old default is replaced in place, keeping the lines around it and the other section;
// when no Default Applications section exists, one is appended after a blank line.
TEST_F(Association, DefaultApplicationIsReplacedAndOtherLinesKept) {
  write_file(mimeapps(),
             "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
             "[Default Applications]\ntext/plain=gedit.desktop\n"
             "application/x-brightloomeditable=old.desktop\nimage/png=eog.desktop\n");
  associate_extension("qmf", "/opt/vantora/studio", "BrightloomEditable");
  EXPECT_EQ(read_file(mimeapps()),
            "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
            "[Default Applications]\ntext/plain=gedit.desktop\n"
            "application/x-brightloomeditable=brightloomeditable.desktop\nimage/png=eog.desktop\n");

  write_file(mimeapps(), "[Added Associations]\ntext/plain=gedit.desktop;\n");
  associate_extension("qmf", "/opt/vantora/studio", "BrightloomEditable");
  EXPECT_EQ(read_file(mimeapps()),
            "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
            "[Default Applications]\n"
            "application/x-brightloomeditable=brightloomeditable.desktop\n");
}

// The icon is copied under a name formed from the MIME type.
TEST_F(Association, IconIsCopiedFromTheGivenFile) {
  write_file(tmp_ / "studio.png", "png bytes");
  associate_extension("qmf", "/opt/vantora/studio", "BrightloomEditable",
                      (tmp_ / "studio.png").string());
  EXPECT_EQ(read_file(data_ / "icons/application-x-brightloomeditable.png"), "png bytes");

  // No icon beside the program: the rest is registered all the same.
  fs::remove_all(data_);
  // A missing icon file leaves icons/ uncreated, yet the command is still registered.
  associate_extension("qmf", "/opt/vantora/studio", "BrightloomEditable",
                      (tmp_ / "missing.png").string());
  EXPECT_FALSE(fs::exists(data_ / "icons"));
  EXPECT_EQ(registered_open_command("BrightloomEditable"), "/opt/vantora/studio %f");
}

// An Exec line outside the main entry's section is not read, so the type counts as unregistered
// and check_file_type writes.
TEST_F(Association, MissingOrForeignEntryReadsBackEmpty) {
  EXPECT_EQ(registered_open_command("BrightloomEditable"), "");
  write_file(desktop_file(), "[Desktop Action x]\nExec=/elsewhere/studio %f\n");
  EXPECT_EQ(registered_open_command("BrightloomEditable"), "");
  EXPECT_TRUE(check_file_type("/elsewhere/studio"));
}

TEST_F(Association, DesktopDatabasesAreUpdated) {
  // Runs only where update-mime-database exists; the globs2 it builds shows the database was
  // refreshed after writing.
  if (!fs::exists("/usr/bin/update-mime-database")) GTEST_SKIP() << "shared-mime-info missing";
  associate_extension("qmf", "/opt/vantora/studio", "BrightloomEditable");
  EXPECT_NE(read_file(data_ / "mime/globs2").find("application/x-brightloomeditable:*.qmf"),
            std::string::npos);
}

TEST_F(Association, DataHomeFallsBackToTheHomeFolder) {
  // A relative XDG_DATA_HOME is ignored, and the default under HOME is used instead.
  data_home_.set("relative/data");
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(data_home(), std::string(home) + "/.local/share");
}

}  // namespace
}  // namespace brightloom
