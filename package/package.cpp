#include "package/package.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>
#include <utility>

#include "support/paths.hpp"

namespace brightloom {

namespace {

// Records the archiver's error events for the length of one step, still passing each on to
// the handler its owner set.
class ErrorTap {
 public:
  ErrorTap(Archiver& archiver, std::vector<std::string>& texts)
      : archiver_(archiver), owners_(archiver.on_error) {
    archiver_.on_error = [this, &texts](int code, const std::string& text) {
      texts.push_back(text);
      if (owners_) owners_(code, text);
    };
  }
  ~ErrorTap() { archiver_.on_error = std::move(owners_); }
  ErrorTap(const ErrorTap&) = delete;
  ErrorTap& operator=(const ErrorTap&) = delete;

 private:
  Archiver& archiver_;
  Archiver::ErrorHandler owners_;
};

}  // namespace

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
  if (!make_private_folder(base_folder)) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = base_folder + work_folder_name(next_random());
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return {};
  }
  return {};
}

UnpackStatus unpack_package(const std::string& package, const std::string& base_folder,
                            PackageCipher& cipher, Archiver& archiver) {
  UnpackStatus status;
  status.folder = make_work_folder(base_folder);
  // Without a work folder there is nowhere safe to extract into.
  if (status.folder.empty()) {
    status.failed = UnpackStatus::Failed::kWorkFolder;
    return status;
  }
  PackageReader reader;
  status.cipher_result = cipher.open_package(package, reader);
  if (status.cipher_result != 0) {
    status.failed = UnpackStatus::Failed::kDecryption;
    return status;
  }

  {
    const ErrorTap tap(archiver, status.zip_errors);
    // Not a bare literal: GCC 12 warns falsely (-Wrestrict) on that assignment here.
    archiver.FilesToProcess = std::string("*");
    archiver.ExtractDirectory = status.folder;
    archiver.Extract(reader);
  }
  // Chunks the archiver never asked for are checked too: a package is whole or refused.
  status.cipher_result = reader.verify_rest();
  if (status.cipher_result != 0) {
    status.failed = UnpackStatus::Failed::kDecryption;
  } else if (!status.zip_errors.empty()) {
    status.failed = UnpackStatus::Failed::kExtraction;
  }
  return status;
}

PackStatus pack_archive(Archiver& archiver, const std::string& folder, const std::string& files,
                        const std::string& archive, ArchiveStart start, int level) {
  PackStatus status;
  // The archiver adds to an archive it made itself; a file left by a failed run is no such.
  if (start == ArchiveStart::kFresh) std::remove(archive.c_str());
  {
    const ErrorTap tap(archiver, status.zip_errors);
    archiver.SourceDirectory = folder;
    archiver.FilesToProcess = files;
    archiver.ZipFileName = archive;
    archiver.compression_level = level;
    archiver.Compress();
  }
  if (!status.zip_errors.empty()) status.failed = PackStatus::Failed::kPacking;
  return status;
}

PackStatus pack_package(const std::string& folder, const std::string& password,
                        const std::string& target, Archiver& archiver, PackageCipher& cipher) {
  PackStatus status;
  cipher.Password(password);
  PackageWriter writer;
  status.cipher_result = cipher.create_package(target, writer);
  if (status.cipher_result != 0) {
    status.failed = PackStatus::Failed::kEncryption;
    return status;
  }
  {
    const ErrorTap tap(archiver, status.zip_errors);
    archiver.SourceDirectory = folder;
    archiver.FilesToProcess = std::string("*");
    archiver.Compress(writer);
  }
  if (!status.zip_errors.empty()) {
    status.failed = PackStatus::Failed::kPacking;
    return status;
  }
  status.cipher_result = writer.commit();
  if (status.cipher_result != 0) {
    if (cipher.on_message) cipher.on_message(status.cipher_result, writer.failure());
    status.failed = PackStatus::Failed::kEncryption;
  }
  return status;
}

}  // namespace brightloom
