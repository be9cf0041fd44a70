/*
 * Carries a package between its encrypted file and a work folder. unpack_package makes a private,
 * randomly named work folder, opens the package through the cipher as a reader, weighs the
 * archive's declared size against a budget from the package size and free space, extracts, and
 * then checks the chunks extraction never read. pack_archive and pack_package run the archiver the
 * other way, into a file sink or an encrypting writer. During each archiver step an ErrorTap
 * records error texts into the returned status, still passes them to the owner's handler, and puts
 * that handler back when the step ends.
 */
#include "package/package.hpp"

#include <sys/statvfs.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <utility>

#include "platform/file_sink.hpp"
#include "support/paths.hpp"

namespace brightloom {

namespace fs = std::filesystem;

namespace {

// Records the archiver's error events for the length of one step, still passing each on to
// the handler its owner set.
class ErrorTap {
 public:
  // The owner's handler is saved here and moved back in the destructor, so texts and the archiver
  // must outlive the tap.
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

// Only the last four characters are searched: "show.qmf" is editable, "qmf.zip" gets none; the
// editable test wins if both tags appear.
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
  // to_chars ignores the locale, so the point is always "."; the leading space is part of the
  // name.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return " " + std::string(buf, res.ptr);
}

float next_random() {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  // Seeded afresh on every call from the clock mixed with the process id, so two processes started
  // in the same tick still draw differently.
  std::mt19937 gen(static_cast<std::uint32_t>(now ^ (now >> 32)) ^
                   static_cast<std::uint32_t>(::getpid()));
  // 24 random bits make every float in [0, 1) reachable without rounding up to 1.
  return static_cast<float>(gen() >> 8) / 16777216.0f;
}

WorkFolder make_work_folder(const std::string& base_folder, FolderFault* fault) {
  return make_held_folder(
      base_folder, [] { return work_folder_name(next_random()); }, fault);
}

std::uint64_t UnpackBudget::space_needed(std::uint64_t unpacked) {
  // The reserve is kept free beside what the package writes.
  const std::uint64_t total = unpacked + kReserve;
  // A sum that wraps comes out smaller than unpacked; the need then saturates at UINT64_MAX.
  return total < unpacked ? UINT64_MAX : total;
}

UnpackBudget unpack_budget(std::uint64_t package_size, std::optional<std::uint64_t> free_bytes) {
  UnpackBudget budget;
  // Multiplying first would overflow for huge packages, so those get no size limit. A 10 MB
  // package allows 11,000 MB; a 10 KB one would allow about 11 MB and is raised to the 64 MiB
  // floor.
  budget.by_size = package_size > UINT64_MAX / UnpackBudget::kSizeFactor
                       ? UINT64_MAX
                       : std::max(UnpackBudget::kFloor, package_size * UnpackBudget::kSizeFactor);
  if (free_bytes) {
    // A small disk keeps a small share free rather than the whole reserve.
    const std::uint64_t reserve = std::min(UnpackBudget::kReserve, *free_bytes / 8);
    budget.by_space = *free_bytes - reserve;
  }
  return budget;
}

std::optional<std::uint64_t> free_space(const std::string& folder) {
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
  // f_bavail counts blocks open to unprivileged users, in units of f_frsize.
  return std::uint64_t{vfs.f_bavail} * vfs.f_frsize;
}

UnpackStatus unpack_package(const std::string& package, const std::string& password,
                            const std::string& base_folder, PackageCipher& cipher,
                            Archiver& archiver) {
  UnpackStatus status;
  status.work_folder = make_work_folder(base_folder, &status.fault);
  const std::string& work_folder = status.work_folder.path();
  // Without a work folder there is nowhere safe to extract into.
  if (work_folder.empty()) {
    status.failed = UnpackStatus::Failed::kWorkFolder;
    return status;
  }
  cipher.Password(password);
  PackageReader reader;
  status.cipher_result = cipher.open_package(package, reader);
  // The work folder stays held in the returned status on this and every later failure.
  if (status.cipher_result != 0) {
    status.failed = UnpackStatus::Failed::kDecryption;
    return status;
  }

  // A package that does not fit is told as such before anything is written; one that claims
  // less than it holds is stopped by the archiver at the same budget.
  const UnpackBudget budget = unpack_budget(reader.size(), free_space(work_folder));
  // No room is reported only when both sizes are known and the declared size passes the space
  // budget but not the size budget; a larger claim is left to max_extract_bytes rather than asking
  // the user to free room an archive bomb would never fit.
  if (const auto needed = archiver.unpacked_size(reader);
      needed && budget.by_space && *needed > *budget.by_space && *needed <= budget.by_size) {
    status.failed = UnpackStatus::Failed::kNoRoom;
    status.temp_path = fs::path(without_trailing_slash(base_folder)).parent_path().string();
    status.space_needed = UnpackBudget::space_needed(*needed);
    // Read again for the message; 0 when it cannot be read.
    status.space_free = free_space(work_folder).value_or(0);
    return status;
  }
  {
    // The tap's scope closes before verify_rest, so the owner's handler is back in place
    // afterwards.
    const ErrorTap tap(archiver, status.zip_errors);
    archiver.ExtractDirectory = work_folder;
    // The smaller of the two limits, or by_size alone when free space is unknown.
    archiver.max_extract_bytes = budget.bytes();
    archiver.Extract(reader);
  }
  // Chunks the archiver never asked for are checked too: a package is whole or refused.
  status.cipher_result = reader.verify_rest();
  // A damaged chunk outranks any archiver errors, so the failure reads as decryption.
  if (status.cipher_result != 0) {
    status.failed = UnpackStatus::Failed::kDecryption;
  } else if (!status.zip_errors.empty()) {
    status.failed = UnpackStatus::Failed::kExtraction;
  }
  return status;
}

PackStatus pack_archive(Archiver& archiver, const std::vector<ArchiveBatch>& batches,
                        const std::string& archive) {
  PackStatus status;
  // Writes beside archive; archive is replaced only at commit.
  FileSink sink(archive);
  {
    const ErrorTap tap(archiver, status.zip_errors);
    // Stops after the first batch that reported an error; the batch kind tells the archiver
    // whether more follow.
    for (std::size_t i = 0; i < batches.size() && status.zip_errors.empty(); ++i) {
      archiver.SourceDirectory = batches[i].folder;
      archiver.FilesToProcess = batches[i].files;
      archiver.compression_level = batches[i].level;
      archiver.Compress(sink,
                        i + 1 < batches.size() ? Archiver::Batch::kMore : Archiver::Batch::kLast);
    }
    // A failed commit goes through on_error while the tap is still installed, so it lands in
    // zip_errors and reaches the owner's handler too.
    if (status.zip_errors.empty() && !sink.commit()) archiver.on_error(0, sink.failure());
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
  // The target could not be written: the cipher's failure, as writing its file is its part.
  if (!writer.failure().empty()) {
    status.cipher_result = PackageCipher::kCannotWriteTarget;
    status.cipher_text = writer.failure();
    if (cipher.on_message) cipher.on_message(status.cipher_result, status.cipher_text);
    status.failed = PackStatus::Failed::kEncryption;
    return status;
  }
  if (!status.zip_errors.empty()) {
    status.failed = PackStatus::Failed::kPacking;
    return status;
  }
  // Only a successful commit replaces target; otherwise target is left as it was.
  status.cipher_result = writer.commit();
  if (status.cipher_result != 0) {
    status.cipher_text = writer.failure();
    if (cipher.on_message) cipher.on_message(status.cipher_result, status.cipher_text);
    status.failed = PackStatus::Failed::kEncryption;
  }
  return status;
}

}  // namespace brightloom
