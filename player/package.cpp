#include "player/package.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>

#include "platform/asking.hpp"
#include "support/paths.hpp"

namespace brightloom {

PasswordChoice choose_password(const std::string& path) {
  const std::string tail = path.size() > 4 ? path.substr(path.size() - 4) : path;
  if (tail.find("QMF") != std::string::npos || tail.find("qmf") != std::string::npos) {
    return PasswordChoice::kEditable;
  }
  if (tail.find("YRK") != std::string::npos || tail.find("yrk") != std::string::npos) {
    return PasswordChoice::kPublished;
  }
  return PasswordChoice::kNone;
}

std::string work_folder_name(float r) {
  const double value = static_cast<double>(r) * 100000.0;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return " " + std::string(buf, res.ptr);
}

float next_random() {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  std::mt19937 gen(static_cast<std::uint32_t>(now ^ (now >> 32)) ^
                   static_cast<std::uint32_t>(::getpid()));
  // 24 random bits make every float in [0, 1) reachable without rounding up to 1.
  return static_cast<float>(gen() >> 8) / 16777216.0f;
}

std::string make_work_folder(const std::string& base_folder) {
  std::string base = base_folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (!make_private_folder(base)) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = base_folder + work_folder_name(next_random());
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return {};
  }
  return {};
}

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
  package_folder = make_work_folder(temp_path + kPlayerBaseFolder + "/");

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

  const std::string inner = package_folder + "/" + kInnerArchive;
  if (package_folder.empty() || CryptoLight25.DecryptFile(path, inner, true) != 0) {
    asker().message("File not compatible. Decryption failed", Buttons::kOk, Icon::kExclamation);
    return false;
  }

  ZIPLightCtrl.ZipFileName = inner;
  ZIPLightCtrl.FilesToProcess = "*";
  ZIPLightCtrl.ExtractDirectory = package_folder;
  ZIPLightCtrl.Extract();

  std::remove(inner.c_str());
  if (zip_error_count != 0) {
    asker().message("File was not extracted!", Buttons::kOk, Icon::kNone, "Extract report");
    return false;
  }
  return true;
}

}  // namespace brightloom
