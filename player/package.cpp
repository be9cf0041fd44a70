/*
 * Turns a package file into an unpacked work folder for the player. The constructor routes the
 * cipher's messages and the archiver's errors into message boxes. missing_password checks, before
 * anything is opened, that the password the file's kind needs was configured. open_package then
 * picks that password by the file's kind, unpacks the file and keeps the resulting work folder
 * held.
 */
#include "player/package.hpp"

#include <utility>

#include "package/messages.hpp"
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
  asker().message(zip_error_event_text(text));
}

std::string PlayerPackage::missing_password(const std::string& path) const {
  switch (choose_password(path)) {
    case PasswordChoice::kEditable:
      // An empty result means nothing is missing, so the settings key is returned only when the
      // configured password is empty.
      return passwords_.editable.empty() ? kEditablePasswordKey : "";
    case PasswordChoice::kPublished:
      return passwords_.published.empty() ? kPublishedPasswordKey : "";
    case PasswordChoice::kNone:
      break;  // no kind, no password: the file is not a package of ours
  }
  return {};
}

bool PlayerPackage::open_package(const std::string& path, const std::string& temp_path) {
  std::string password = CryptoLight25.Password();  // no kind: whatever the cipher holds
  switch (choose_password(path)) {
    case PasswordChoice::kEditable:
      password = passwords_.editable;
      break;
    case PasswordChoice::kPublished:
      password = passwords_.published;
      break;
    case PasswordChoice::kNone:
      break;
  }

  UnpackStatus status = unpack_package(path, password, temp_path + kPlayerBaseFolder + "/",
                                       CryptoLight25, ZIPLightCtrl);
  // The path is read before status.work_folder is moved out, so package_folder names the folder
  // that was just unpacked.
  package_folder = status.work_folder.path();
  work_folder = std::move(status.work_folder);
  // A failed extraction's errors were each shown as they came (ZIPLightCtrl_Error).
  report_unpack_failure(status);
  return status.ok();
}

}  // namespace brightloom
