#include "studio/editor_core.hpp"

#include "package/package.hpp"
#include "platform/asking.hpp"
#include "studio/startup.hpp"
#include "support/paths.hpp"

namespace brightloom {

std::string editor_base_folder() {
  return get_temp_path() + kEditorBaseFolder + "/";
}

EditorCore::EditorCore(PackagePasswords passwords) : passwords_(std::move(passwords)) {
  ZIPLightCtrl.on_error = [this](int code, const std::string& text) {
    ZIPLightCtrl_Error(code, text);
  };
}

OpenOutcome EditorCore::open_duzezeda(const std::string& qmf_file) {
  item_count = 0;
  image_used.fill(false);
  slider_used.fill(false);
  sound_used.fill(false);
  combo_used.fill(false);
  last_top = 0;
  if (qmf_file.empty()) return OpenOutcome::kNothing;
  startup_file = qmf_file;
  return unpack_duzezeda(qmf_file);
}

OpenOutcome EditorCore::unpack_duzezeda(std::string path) {
  loaded_qmf_file = path;
  CryptoLight25.Password(passwords_.editable);
  zip_failed = false;
  const UnpackStatus status =
      unpack_package(path, editor_base_folder(), CryptoLight25, ZIPLightCtrl);
  temp_folder = status.folder;
  switch (status.failed) {
    case UnpackStatus::Failed::kNothing:
      break;
    case UnpackStatus::Failed::kWorkFolder:
    case UnpackStatus::Failed::kDecryption:
      loaded_qmf_file.clear();
      asker().message("File not compatible. Decryption failed", Buttons::kOk, Icon::kExclamation);
      return OpenOutcome::kUnloadWindow;
    case UnpackStatus::Failed::kExtraction:
      // The window stays, but its half-extracted folder must never be saved over the package.
      loaded_qmf_file.clear();
      asker().message("File was not extracted!", Buttons::kOk, Icon::kNone, "Extract report");
      return OpenOutcome::kKeepWindow;
  }

  if (!config_doc.load(temp_folder + "/config.xml")) {
    loaded_qmf_file.clear();
    asker().message("Error in parsing configuration", Buttons::kOk, Icon::kCritical);
    return OpenOutcome::kUnloadWindow;
  }
  load_controls(config_doc.childNodes());
  return OpenOutcome::kOpened;
}

void EditorCore::ZIPLightCtrl_Error(int /*code*/, const std::string& text) {
  zip_failed = true;
  zip_error_text = text;
}

void EditorCore::load_controls(const XmlNodeList& /*Nodes*/) {
  // No entry kind has a panel: the document is loaded and kept, nothing is shown for it.
}

}  // namespace brightloom
