#include <QApplication>
#include <string>

#include "platform/asking_qt.hpp"
#include "platform/flash/flash_view.hpp"
#include "player/frm_player.hpp"
#include "player/report.hpp"
#include "support/close_signals.hpp"
#include "support/command_line.hpp"
#include "support/settings.hpp"

namespace {

// Qt message boxes that also leave their text in the test report.
class PlayerAsker : public brightloom::QtAsker {
 public:
  using QtAsker::QtAsker;

 protected:
  brightloom::Answer show_message(const brightloom::Message& m) override {
    brightloom::report("message " + m.text);
    return QtAsker::show_message(m);
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace brightloom;
  // Taken before Qt and the Flash runtime see the arguments.
  const std::string args = command_line_args(argc, argv);
  prepare_flash_runtime(argc, argv, load_flash_settings().webgl);
  QApplication app(argc, argv);

  PlayerAsker player_asker("Brightloom Player");
  set_asker(&player_asker);

  frmPlayer form(args, load_package_passwords());
  QObject::connect(form.ShockwaveFlash1, &FlashView::movie_parsed,
                   [](double width, double height, double frame_rate, int swf_version) {
                     report("parsed " + QString::number(width).toStdString() + " " +
                            QString::number(height).toStdString() + " " +
                            QString::number(frame_rate).toStdString() + " " +
                            std::to_string(swf_version));
                   });
  QObject::connect(form.ShockwaveFlash1, &FlashView::movie_failed,
                   [](const QString& text) { report("failed " + text.toStdString()); });
  // Ended by the session or a terminal: the unpacked creative goes as on a close.
  CloseOnSignals close_on_signals([&form] { form.Form_Unload(); });
  form.Form_Load();
  form.show();
  // Shown forms are activated, with or without a window manager that does it.
  form.activateWindow();
  const int code = app.exec();
  set_asker(nullptr);
  return code;
}
