#include "studio/frm_editor.hpp"

#include <QMouseEvent>

#include "package/package.hpp"
#include "panels/banner_ctrl.hpp"
#include "panels/combo_ctrl.hpp"
#include "panels/file_browser.hpp"
#include "panels/slider_ctrl.hpp"
#include "panels/sound_ctrl.hpp"
#include "platform/asking.hpp"
#include "platform/flash/flash_view.hpp"
#include "studio/frm_preview.hpp"
#include "support/paths.hpp"

namespace brightloom {

frm_editor::frm_editor(PackagePasswords passwords, QWidget* parent)
    : QWidget(parent), core(std::move(passwords), *this) {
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
  unload_panels();
  return true;
}

void frm_editor::Form_Load() {
  // Nothing to prepare: the file dialogs have no read-only check box to hide.
}

void frm_editor::Form_Unload(bool& cancel) {
  // Any error ends the close step silently and the window goes; "crypt_sys" then stays.
  try {
    // Also after a failed open, which leaves no package: nothing may be saved over it.
    if (core.loaded_qmf_file.empty()) return;
    const Answer answer =
        asker().message("Do you wish to save " + core.loaded_qmf_file + " before you exit?",
                        Buttons::kYesNoCancel, Icon::kNone, "Brightloom Vantora");
    if (answer != Answer::kYes && answer != Answer::kNo) {
      cancel = true;
      return;
    }
    if (answer == Answer::kYes) {
      bool saved = false;
      try {
        saved = save_duzezeda();
      } catch (...) {
      }
      // The save has told the user why; the edits and imported files in the work folder are
      // all that is left of them, so the window and its folder stay.
      if (!saved) {
        cancel = true;
        return;
      }
    }
    core.remove_work_folders();
  } catch (...) {
  }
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
  unload_panels();
  if (core.open_duzezeda(qmf_file) == OpenOutcome::kUnloadWindow) Unload();
}

namespace {

// Element n of a control array: a new panel, unless n is loaded already.
template <typename Array, typename Make>
auto& load_element(Array& array, std::int16_t n, Make make) {
  if (array.count(n) != 0) {
    throw PanelError("panel " + std::to_string(n) + " is already loaded");
  }
  auto* panel = make();
  array[n] = panel;
  return *panel;
}

template <typename Array>
auto find_element(Array& array, std::int16_t n) -> typename Array::mapped_type {
  const auto it = array.find(n);
  return it == array.end() ? nullptr : it->second;
}

template <typename Array>
void unload_array(Array& array) {
  for (auto& [n, panel] : array) delete panel;
  array.clear();
}

}  // namespace

TitlePanel& frm_editor::load_banner_ctrl(std::int16_t n) {
  return load_element(banner_ctrl1, n, [this] { return new banner_ctrl(this); });
}

PicturePanel& frm_editor::load_file_browser(std::int16_t n) {
  return load_element(file_browser1, n, [this] { return new file_browser(this); });
}

SliderPanel& frm_editor::load_slider_ctrl(std::int16_t n) {
  return load_element(slider_ctrl1, n, [this] { return new slider_ctrl(this); });
}

SoundPanel& frm_editor::load_sound_ctrl(std::int16_t n) {
  return load_element(sound_ctrl1, n, [this] { return new sound_ctrl(this); });
}

ComboPanel& frm_editor::load_combo_ctrl(std::int16_t n) {
  return load_element(combo_ctrl1, n, [this] { return new combo_ctrl(this); });
}

PicturePanel* frm_editor::find_file_browser(std::int16_t n) {
  return find_element(file_browser1, n);
}

SliderPanel* frm_editor::find_slider_ctrl(std::int16_t n) {
  return find_element(slider_ctrl1, n);
}

SoundPanel* frm_editor::find_sound_ctrl(std::int16_t n) {
  return find_element(sound_ctrl1, n);
}

ComboPanel* frm_editor::find_combo_ctrl(std::int16_t n) {
  return find_element(combo_ctrl1, n);
}

void frm_editor::unload_panels() {
  unload_array(banner_ctrl1);
  unload_array(file_browser1);
  unload_array(slider_ctrl1);
  unload_array(sound_ctrl1);
  unload_array(combo_ctrl1);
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
    core.write_back_to_work_folder();
  } catch (const PanelError& e) {
    asker().message(std::string("The preview could not be prepared:\n\n") + e.what(), Buttons::kOk,
                    Icon::kExclamation);
    return;
  }
  studio::frmPlayer& player = studio::frmPlayer::Load();
  player.ShockwaveFlash1->set_extra_files(core.preview_files());
  player.show();
  player.raise();
  player.activateWindow();
  player.load_swf(core.temp_folder);
}

}  // namespace brightloom
