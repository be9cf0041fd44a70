/*
 * Builds, in SetUp, a package whose picture, sound and slider entries point outside the work
 * folder, at a FIFO or a device, and whose labels hold markup; the test then opens it in an
 * editor, saves it and unpacks the result. It checks which pictures show, that every label is
 * plain text, and that the saved package holds nothing from outside and has such values reset. The
 * numbers in the config's trailing comments are the panel positions and the child indexes read
 * back.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "panels/banner_ctrl.hpp"
#include "panels/file_browser.hpp"
#include "panels/panel_widget.hpp"
#include "panels/slider_ctrl.hpp"
#include "panels/sound_ctrl.hpp"
#include "studio/frm_editor.hpp"
#include "studio_test_support.hpp"

namespace fs = std::filesystem;
using brightloom::testing::pack_folder;
using brightloom::testing::StudioTest;

namespace brightloom {
namespace {

// A package made by hand to reach outside its work folder, hang the program on a FIFO or a
// device, and smuggle markup into its labels.
class HostilePackage : public StudioTest {
 protected:
  // Makes the secret file and the FIFO outside the creative first, then writes and packs the
  // creative that points at them.
  void SetUp() override {
    StudioTest::SetUp();
    write_file(secret_ / "id_rsa", "SECRET KEY");
    // A FIFO blocks a reader while no writer has it open; the sound entry below points at it.
    ASSERT_EQ(::mkfifo((secret_ / "fifo").c_str(), 0600), 0);
    std::string climb;
    // Sixteen '../' reach the root from any work folder at most sixteen levels deep, since '..' at
    // the root stays there; out then names the secret folder absolutely.
    for (int i = 0; i < 16; ++i) climb += "../";
    const std::string out = climb + secret_.string();

    const fs::path creative = tmp_ / "creative";
    write_file(creative / "main.swf", "FWS movie bytes");
    fs::create_directories(creative / "resource");
    fs::copy_file(fs::path(BRIGHTLOOM_SOURCE_DIR) / "assets/sample/resource/title.png",
                  creative / "resource" / "title.png");
    fs::copy_file(fs::path(BRIGHTLOOM_SOURCE_DIR) / "assets/sample/resource/picture.png",
                  creative / "resource" / "pic.png");
    // Builds one image entry whose default value is NULL unless one is given.
    const auto picture = [](const std::string& label, const std::string& value,
                            const std::string& default_value = "NULL") {
      return "<p type=\"image\" label=\"" + label + "\" desc=\"d\" default_value=\"" +
             default_value + "\">" + value + "</p>";
    };
    // After XML decoding the labels read as markup, and the doubly escaped one as '&lt;'; the
    // slider's values carry whitespace around them.
    write_file(creative / "config.xml",
               "<creative><main_swf>main.swf</main_swf>"
               "<t type=\"title_image\">resource\\title.png</t>" +                         // 1
                   picture("Windows", "resource\\pic.png") +                               // 2
                   picture("Climb", out + "/id_rsa", out + "/id_rsa") +                    // 3
                   picture("Absolute", secret_.string() + "/id_rsa") +                     // 4
                   picture("Up", "resource/../../../id_rsa") +                             // 5
                   picture("Folder", out) +                                                // 6
                   picture("&lt;img src=&quot;/dev/zero&quot;&gt;", climb + "dev/zero") +  // 7
                   "<s type=\"sound\" label=\"&lt;b&gt;Bold&lt;/b&gt;\" desc=\"&lt;i&gt;x&lt;/i&gt;"
                   "\" default_value=\"NULL\">" +
                   out + "/fifo</s>" +  // 8
                   "<n type=\"slider\" label=\"&amp;lt;\" desc=\"d\" min=\"1\" max=\"10\" "
                   "default_value=\"\n 5\n\">\n  7\n</n>"  // 9
                   "</creative>");
    pack_folder(creative, package_, passwords_.editable);
  }

  fs::path secret_ = tmp_ / "home" / ".ssh";
  fs::path package_ = tmp_ / "hostile.qmf";
};

TEST_F(HostilePackage, OpensShowsTextAsWrittenAndSavesNothingFromOutside) {
  frm_editor editor(passwords_);
  editor.Show();
  editor.open_duzezeda(package_.string());
  // Opening must raise no message; if it does, the first one is printed.
  ASSERT_TRUE(asker_.messages.empty()) << asker_.messages.front().text;

  // "\" separates like "/": the title and the picture are found.
  ASSERT_NE(editor.panel<banner_ctrl>(1), nullptr);
  EXPECT_TRUE(editor.panel<banner_ctrl>(1)->isVisibleTo(&editor));
  EXPECT_TRUE(editor.panel<file_browser>(2)
                  ->findChild<QWidget*>("ImageStudio1")
                  ->isVisibleTo(editor.panel<file_browser>(2)));
  // Values that lead outside or to no file show no picture.
  for (std::int16_t n = 3; n <= 7; ++n) {
    // Entries 3 to 7 are the climbing path, the absolute one, the one going up, a folder and a
    // device.
    EXPECT_FALSE(editor.panel<file_browser>(n)
                     ->findChild<QWidget*>("ImageStudio1")
                     ->isVisibleTo(editor.panel<file_browser>(n)))
        << n;
  }
  // The slider's value is read through its surrounding whitespace as 7.
  EXPECT_EQ(editor.panel<slider_ctrl>(9)->findChild<QSlider*>("cSlider1")->value(), 7);

  // Every text is plain, and markup shows as written.
  const auto labels = editor.findChildren<QLabel*>();
  QStringList texts;
  for (const QLabel* label : labels) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    texts << label->text();
  }
  for (const char* text : {"<img src=\"/dev/zero\">", "<b>Bold</b>", "<i>x</i>", "&lt;"}) {
    EXPECT_TRUE(texts.contains(text)) << text;
  }

  // The default button of an entry whose default leads outside gives no file.
  emit editor.panel<file_browser>(3)->findChild<PictureButton*>("cmd_default")->clicked();

  // The save after the default click must report Saved! and nothing else.
  ASSERT_TRUE(editor.save_duzezeda());
  ASSERT_EQ(asker_.texts(), std::vector<std::string>{"Saved!"});

  // Nothing from outside went into the package.
  const fs::path saved = testing::unpack_to(package_, passwords_.editable, tmp_ / "check");
  ASSERT_FALSE(saved.empty());
  // Every saved file is scanned for the secret file's text.
  for (const auto& [name, content] : tree_of(saved)) {
    EXPECT_EQ(content.find("SECRET"), std::string::npos) << name;
  }
  // The resource folder holds only the two pictures copied in SetUp.
  EXPECT_EQ(tree_of(saved / "resource").size(), 2u);
  XmlDocument doc;
  ASSERT_TRUE(doc.load((saved / "config.xml").string()));
  // Child n of the root is entry n, since child 0 is main_swf and no whitespace stands between the
  // elements.
  const auto value = [&](int n) {
    return doc.documentElement().childNodes().item(n).childNodes().item(0).nodeValue();
  };
  // The backslash value is saved with a forward slash.
  EXPECT_EQ(value(2), "resource/pic.png");
  // An absolute value names a file below the work folder, where there is none: kept as it was.
  EXPECT_EQ(value(4), secret_.string() + "/id_rsa");
  // Entries that led outside or to no file, and entry 3 after its climbing default was chosen, are
  // saved as NULL.
  for (int n : {3, 5, 6, 7, 8}) EXPECT_EQ(value(n), "NULL") << n;
  // The slider saves its value without the surrounding whitespace.
  EXPECT_EQ(value(9), "7");
}

}  // namespace
}  // namespace brightloom
