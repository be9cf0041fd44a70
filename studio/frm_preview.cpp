#include "studio/frm_preview.hpp"

#include <QPointer>

#include "package/package.hpp"
#include "platform/flash/flash_view.hpp"
#include "support/paths.hpp"

namespace brightloom::studio {

namespace {

QPointer<frmPlayer>& the_window() {
  static QPointer<frmPlayer> window;
  return window;
}

}  // namespace

frmPlayer::frmPlayer(QWidget* parent)
    : PlayerWindow(QRect(0, 0, 8655, 1335), "Brightloom Vantora", parent) {
  setWindowTitle("Brightloom Duzezeda Player");
}

void frmPlayer::Form_Load() {
  ShockwaveFlash1->resize(flash_size());
  // Full screen stays the window's own button's: the movie's request is refused.
  ShockwaveFlash1->DisableLocalSecurity();

  temp_path = get_temp_path();
  make_private_folder(temp_path + kEditorBaseFolder);

  set_up_switch();
}

frmPlayer& frmPlayer::Load() {
  QPointer<frmPlayer>& window = the_window();
  if (!window) {
    window = new frmPlayer();
    // Closing unloads it: the next preview makes a new one and runs the load step again.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Form_Load();
  }
  return *window;
}

frmPlayer* frmPlayer::loaded() {
  return the_window().data();
}

}  // namespace brightloom::studio
