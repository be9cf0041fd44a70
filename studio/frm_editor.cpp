/*
 * Defines the editor window, which passes the open, save, save-as, publish and preview commands on
 * to its EditorCore member. It builds a panel widget whenever the core asks through load, and
 * deletes every panel before each open, on unload and on destruction. Show runs Form_Load only on
 * the first show after construction or after an unload, and the core's close step can refuse an
 * Unload. Position and height are kept in twips and turned into pixels by place after every
 * change.
 */
#include "studio/frm_editor.hpp"

#include <QMouseEvent>

#include "package/messages.hpp"
#include "package/package.hpp"
#include "panels/panel_widgets.hpp"
#include "platform/asking.hpp"
#include "platform/asking_qt.hpp"
#include "platform/flash/flash_view.hpp"
#include "studio/frm_preview.hpp"
#include "support/paths.hpp"

namespace brightloom {

frm_editor::frm_editor(PackagePasswords passwords, QWidget* parent)
    : QWidget(parent), core(std::move(passwords), *this) {
  // Packing a big creative takes a while: the windows keep painting and take no other command.
  core.run_long = [](const std::function<void()>& work) { run_while_busy(work); };
  setWindowTitle("editor");
  setAutoFillBackground(true);
  hide();
  // Applies the design size at origin zero, so the window has its geometry even before any Move.
  place();
}

frm_editor::~frm_editor() {
  // The panels go before the values they show.
  unload_panels();
}

void frm_editor::Show() {
  if (!loaded_) {
    loaded_ = true;
    Form_Load();
  }
  show();
}

bool frm_editor::Unload() {
  // A window that is not loaded unloads without asking, so a second Unload has no effect.
  if (!loaded_) return true;
  bool cancel = false;
  Form_Unload(cancel);
  if (cancel) return false;
  loaded_ = false;
  hide();
  unload_panels();
  return true;
}

void frm_editor::Form_Load() {
  // Nothing to prepare: the file dialogs have no read-only check box to hide.
}

void frm_editor::Form_Unload(bool& cancel) {
  cancel = core.close_step() == CloseStep::kKeepWindow;
}

void frm_editor::Move(double left, double top) {
  left_ = left;
  top_ = top;
  place();
}

void frm_editor::set_Height(double height) {
  height_ = height;
  place();
}

void frm_editor::place() {
  setGeometry(twips_to_pixels(left_), twips_to_pixels(top_), twips_to_pixels(width_),
              twips_to_pixels(height_));
}

void frm_editor::mousePressEvent(QMouseEvent* event) {
  event->accept();
}
void frm_editor::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
}
void frm_editor::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}

void frm_editor::open_duzezeda(const std::string& qmf_file) {
  // The old panels go first: load refuses a position that is still held, and the new file reuses
  // positions from zero up.
  unload_panels();
  if (core.open_duzezeda(qmf_file) == OpenOutcome::kUnloadWindow) Unload();
}

LoadedPanel frm_editor::load(const PanelKind& kind, std::int16_t n, PanelValue& value) {
  // A duplicate position throws and leaves the panel already there in place.
  if (panels_.count(n) != 0) {
    throw PanelError("panel " + std::to_string(n) + " is already loaded");
  }
  PanelBase* panel = make_panel_widget(kind, value, this);
  panels_[n] = panel;
  // The reference dynamic_cast throws std::bad_cast when the widget is not also a PanelMembers.
  return {*panel, dynamic_cast<PanelMembers&>(*panel)};
}

void frm_editor::unload_panels() {
  for (auto& [n, panel] : panels_) delete panel;
  // The map holds raw owning pointers, so it is cleared right after the deletes and no stale entry
  // stays behind.
  panels_.clear();
}

bool frm_editor::save_duzezeda() {
  return core.save_duzezeda();
}

void frm_editor::save_duzezeda_as() {
  if (const auto saved = core.save_duzezeda_as()) {
    emit reopen_requested(QString::fromStdString(*saved));
  }
}

void frm_editor::publish_duzezeda() {
  core.publish_duzezeda();
}

void frm_editor::preview_duzezeda() {
  if (core.loaded_qmf_file.empty()) {
    asker().message("Please open a file to preview");
    return;
  }
  try {
    // Edits are written into the work folder before playing, so the player shows them; a panel
    // that cannot write stops the preview with its own message.
    core.write_back_to_work_folder();
  } catch (const PanelError& e) {
    asker().message(preview_not_prepared_text(e.what()), Buttons::kOk, Icon::kExclamation);
    return;
  }
  studio::frmPlayer& player = studio::frmPlayer::Load();
  // The extra files are handed over before load_swf, which starts the movie.
  player.ShockwaveFlash1->set_extra_files(core.preview_files());
  player.show();
  player.raise();
  player.activateWindow();
  player.load_swf(core.temp_folder);
}

}  // namespace brightloom
