#include "studio/frm_editor.hpp"

#include <QMouseEvent>

namespace brightloom {

frm_editor::frm_editor(PackagePasswords passwords, QWidget* parent)
    : QWidget(parent), core(std::move(passwords)) {
  setWindowTitle("editor");
  setAutoFillBackground(true);
  hide();
  place();
}

void frm_editor::Show() {
  if (!loaded_) {
    loaded_ = true;
    Form_Load();
  }
  show();
}

bool frm_editor::Unload() {
  if (!loaded_) return true;
  bool cancel = false;
  Form_Unload(cancel);
  if (cancel) return false;
  loaded_ = false;
  hide();
  return true;
}

void frm_editor::Form_Load() {
  // Nothing to prepare: the file dialogs have no read-only check box to hide.
}

void frm_editor::Form_Unload(bool& /*cancel*/) {
  // No save question: the window closes without asking.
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
  if (core.open_duzezeda(qmf_file) == OpenOutcome::kUnloadWindow) Unload();
}

// Saving, publishing and preview change nothing: their buttons are inert.
void frm_editor::save_duzezeda() {}
void frm_editor::save_duzezeda_as() {}
void frm_editor::preview_duzezeda() {}
void frm_editor::publish_duzezeda() {}

}  // namespace brightloom
