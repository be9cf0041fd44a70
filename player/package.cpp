#include "player/package.hpp"

#include "platform/asking.hpp"

namespace brightloom {

PlayerPackage::PlayerPackage(PackagePasswords passwords) : passwords_(std::move(passwords)) {
  CryptoLight25.on_message = [this](int code, const std::string& text) {
    CryptoLight25_Message(code, text);
  };
  ZIPLightCtrl.on_error = [this](int code, const std::string& text) {
    ZIPLightCtrl_Error(code, text);
  };
}

void PlayerPackage::CryptoLight25_Message(int, const std::string& text) {
  asker().message(text);
}

void PlayerPackage::ZIPLightCtrl_Error(int, const std::string& text) {
  ++zip_error_count;
  asker().message("Error: " + text);
}

bool PlayerPackage::open_package(const std::string& path, const std::string& temp_path) {
  switch (choose_password(path)) {
    case PasswordChoice::kEditable:
      CryptoLight25.Password(passwords_.editable);
      break;
    case PasswordChoice::kPublished:
      CryptoLight25.Password(passwords_.published);
      break;
    case PasswordChoice::kNone:
      break;  // whatever the cipher holds
  }

  const UnpackStatus status =
      unpack_package(path, temp_path + kPlayerBaseFolder + "/", CryptoLight25, ZIPLightCtrl);
  package_folder = status.folder;
  switch (status.failed) {
    case UnpackStatus::Failed::kNothing:
      return true;
    case UnpackStatus::Failed::kWorkFolder:
    case UnpackStatus::Failed::kDecryption:
      asker().message("File not compatible. Decryption failed", Buttons::kOk, Icon::kExclamation);
      return false;
    case UnpackStatus::Failed::kExtraction:
      // Each error was shown as it came (ZIPLightCtrl_Error).
      asker().message("File was not extracted!", Buttons::kOk, Icon::kNone, "Extract report");
      return false;
  }
  return false;
}

}  // namespace brightloom
