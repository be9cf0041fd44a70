#include "studio/frm_editor.hpp"

#include <QMouseEvent>

#include <cstdio>

#include "platform/asking.hpp"
#include "package/package.hpp"
#include "studio/startup.hpp"
#include "support/paths.hpp"

namespace brightloom {

std::string editor_base_folder() {
  return get_temp_path() + kEditorBaseFolder + "/";
}

frm_editor::frm_editor(PackagePasswords passwords, QWidget* parent)
    : QWidget(parent), passwords_(std::move(passwords)) {
  setWindowTitle("editor");
  setAutoFillBackground(true);
  hide();
  place();
  ZIPLightCtrl.on_error = [this](int code, const std::string& text) {
    ZIPLightCtrl_Error(code, text);
  };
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
  // The save question belongs here; until it exists the window closes without asking.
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
  item_count = 0;
  image_used.fill(false);
  slider_used.fill(false);
  sound_used.fill(false);
  combo_used.fill(false);
  last_top = 0;
  if (qmf_file.empty()) return;
  startup_file = qmf_file;
  unpack_duzezeda(qmf_file);
}

void frm_editor::unpack_duzezeda(std::string path) {
  loaded_qmf_file = path;
  const std::string base = editor_base_folder();
  make_private_folder(base);
  temp_folder = make_work_folder(base);

  CryptoLight25.Password(passwords_.editable);
  const std::string inner = temp_folder + "/" + kInnerArchive;
  // Without a work folder there is nowhere safe to decrypt into.
  if (temp_folder.empty() || CryptoLight25.DecryptFile(path, inner, true) != 0) {
    loaded_qmf_file.clear();
    asker().message("File not compatible. Decryption failed", Buttons::kOk, Icon::kExclamation);
    Unload();
    return;
  }

  zip_failed = false;
  ZIPLightCtrl.ZipFileName = inner;
  // Not a bare literal: GCC 12 warns falsely (-Wrestrict) on that assignment here.
  ZIPLightCtrl.FilesToProcess = std::string("*");
  ZIPLightCtrl.ExtractDirectory = temp_folder;
  ZIPLightCtrl.Extract();
  if (zip_failed) {
    // The window stays, but its half-extracted folder must never be saved over the package.
    loaded_qmf_file.clear();
    asker().message("File was not extracted!", Buttons::kOk, Icon::kNone, "Extract report");
    std::remove(inner.c_str());
    return;
  }
  std::remove(inner.c_str());

  if (!config_doc.load(temp_folder + "/config.xml")) {
    loaded_qmf_file.clear();
    asker().message("Error in parsing configuration", Buttons::kOk, Icon::kCritical);
    Unload();
    return;
  }
  load_controls(config_doc.childNodes());
}

void frm_editor::ZIPLightCtrl_Error(int /*code*/, const std::string& text) {
  zip_failed = true;
  zip_error_text = text;
}

void frm_editor::load_controls(const XmlNodeList& /*Nodes*/) {
  // No property panels yet: the document is loaded and kept, nothing is shown for it.
}

// Saving, publishing and preview are not built yet.
void frm_editor::save_duzezeda() {}
void frm_editor::save_duzezeda_as() {}
void frm_editor::preview_duzezeda() {}
void frm_editor::publish_duzezeda() {}

}  // namespace brightloom
