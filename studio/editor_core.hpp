#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/archiver.hpp"
#include "platform/cipher.hpp"
#include "platform/xml.hpp"
#include "support/settings.hpp"

namespace brightloom {

// temp path + "crypt_sys/": every work folder of the editor lies below it.
std::string editor_base_folder();

// What the editor window does after an open.
enum class OpenOutcome {
  kNothing,       // empty path: only the walk state was reset
  kOpened,        // document loaded and walked
  kKeepWindow,    // extraction failed; reported, the window stays without panels
  kUnloadWindow,  // decryption or parsing failed; reported, the window unloads itself
};

// The editor's state and logic without a widget: the open package, its work folder and
// document, the walk's counter, cursor and "used" tables. frm_editor shows it.
class EditorCore {
 public:
  explicit EditorCore(PackagePasswords passwords);
  EditorCore(const EditorCore&) = delete;
  EditorCore& operator=(const EditorCore&) = delete;

  OpenOutcome open_duzezeda(const std::string& qmf_file);
  void load_controls(const XmlNodeList& Nodes);

  // Work folder of the open package, without a trailing "/".
  std::string temp_folder;
  // The open package; "" while none is open, and again after an open failed, so that nothing
  // is ever written over a package that did not open.
  std::string loaded_qmf_file;
  std::string saveas_qmf_file;

  XmlDocument config_doc;
  std::int16_t item_count = 0;
  std::int32_t last_top = 0;
  std::array<bool, 101> image_used{};
  std::array<bool, 101> slider_used{};
  std::array<bool, 101> sound_used{};
  std::array<bool, 101> combo_used{};
  bool zip_failed = false;
  std::string zip_error_text;

  PackageCipher CryptoLight25;
  Archiver ZIPLightCtrl;

 private:
  OpenOutcome unpack_duzezeda(std::string path);
  void ZIPLightCtrl_Error(int code, const std::string& text);

  PackagePasswords passwords_;
};

}  // namespace brightloom
