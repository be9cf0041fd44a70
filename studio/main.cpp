#include <QApplication>

#include "platform/asking_qt.hpp"
#include "platform/flash/flash_view.hpp"
#include "studio/frm_duzezeda.hpp"
#include "studio/frm_preview.hpp"
#include "studio/qlx_convertor.hpp"
#include "studio/startup.hpp"
#include "support/close_signals.hpp"
#include "support/command_line.hpp"
#include "support/paths.hpp"
#include "support/settings.hpp"

int main(int argc, char** argv) {
  // The preview's Flash runtime is set up before the application object exists.
  brightloom::prepare_flash_runtime(argc, argv, brightloom::load_flash_settings().webgl);
  QApplication app(argc, argv);
  brightloom::QtAsker qt_asker("Brightloom Vantora");
  brightloom::set_asker(&qt_asker);

  // Without the passwords nothing can be opened or written: say so, and do nothing else.
  const brightloom::PackagePasswords passwords = brightloom::load_package_passwords();
  const bool convertor_only = brightloom::wants_convertor(argc, argv);
  if (!brightloom::check_passwords(passwords, !convertor_only)) return 1;

  // The converter alone: it shares no work folder with the editor, so it runs beside one.
  if (convertor_only) {
    brightloom::check_file_type(brightloom::program_path());
    brightloom::qlx_convertor convertor(passwords);
    qt_asker.set_parent(&convertor);
    convertor.show();
    return app.exec();
  }

  brightloom::InstanceLock lock(brightloom::instance_lock_files());
  if (!brightloom::run_startup_step(lock, brightloom::program_path(),
                                    brightloom::command_line_args(argc, argv))) {
    return 0;
  }

  brightloom::frm_duzezeda frame(passwords);
  qt_asker.set_parent(&frame);
  // The desktop session is ending: nothing is asked, and edits not saved are lost as with a
  // kill, but the unpacked creative goes.
  brightloom::CloseOnSignals close_on_signals(
      [&frame] { frame.editor().core.remove_work_folders(); });
  frame.MDIForm_Load();
  frame.show();
  const int code = app.exec();
  // A preview still open goes before the application object: its browser must end first.
  delete brightloom::studio::frmPlayer::loaded();
  return code;
}
