/*
 * Turns the statuses that unpacking, packing and encryption return into the texts the user sees,
 * shown through asker(). report_unpack_failure picks a message by the step that failed and, for a
 * machine fault, takes its text from unpack_fault_text, which uses size_text for the space
 * figures. The other functions only build strings, each using kBlankLine to separate a statement
 * from its detail.
 */
#include "package/messages.hpp"

#include "platform/asking.hpp"

namespace brightloom {

// A status that is ok returns without a dialog, so a caller may pass any status from an open.
void report_unpack_failure(const UnpackStatus& status) {
  switch (status.failed) {
    case UnpackStatus::Failed::kNothing:
      return;
    case UnpackStatus::Failed::kWorkFolder:
    // Both machine faults share one dialog; unpack_fault_text tells them apart by status.failed.
    case UnpackStatus::Failed::kNoRoom:
      // The machine's fault, not the file's: say what is wrong and where.
      asker().message(unpack_fault_text(status), Buttons::kOk, Icon::kExclamation);
      return;
    case UnpackStatus::Failed::kDecryption:
      asker().message("File not compatible. Decryption failed", Buttons::kOk, Icon::kExclamation);
      return;
    case UnpackStatus::Failed::kExtraction:
      asker().message("File was not extracted!", Buttons::kOk, Icon::kNone, "Extract report");
      return;
  }
}

void report_zip_failure(const PackStatus& status) {
  asker().message("Error creating:" + std::string(kBlankLine) + status.zip_error_text(),
                  Buttons::kOk, Icon::kNone, "ZIP error!");
}

void report_encryption_failure(const std::string& prompt, const PackStatus& status) {
  std::string text = prompt;
  if (!status.cipher_text.empty()) text += kBlankLine + status.cipher_text;
  asker().message(text, Buttons::kOk, Icon::kExclamation, kEncryptionFailedTitle);
}

// Units are decimal: 1000 bytes to a KB, not 1024.
std::string size_text(std::uint64_t bytes, Rounding rounding) {
  constexpr std::uint64_t kKB = 1000, kMB = 1000 * kKB, kGB = 1000 * kMB;
  const auto in = [rounding](std::uint64_t n, std::uint64_t unit) {
    // The bool adds one only when rounding up and something is left over: 13,500 bytes is 14 KB
    // rounded up and 13 KB rounded down.
    return n / unit + (rounding == Rounding::kUp && n % unit != 0);
  };
  if (bytes < kMB) return std::to_string(in(bytes, kKB)) + " KB";
  if (bytes < kGB) return std::to_string(in(bytes, kMB)) + " MB";
  // Gigabytes are counted in tenths so one decimal shows: 2,250,000,000 bytes is 22 tenths with a
  // remainder, so 23 rounded up and "2.3 GB", or "2.2 GB" rounded down.
  const std::uint64_t tenths = in(bytes, kGB / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

std::string unpack_fault_text(const UnpackStatus& status) {
  switch (status.failed) {
    case UnpackStatus::Failed::kWorkFolder:
      return "The creative cannot be unpacked: the folder \"" + status.fault.folder + "\" " +
             status.fault.reason + "." + kBlankLine +
             "Set TMPDIR to a folder of your own that you can write.";
    case UnpackStatus::Failed::kNoRoom:
      // Needed is rounded up and free down, so the two figures never read as if the package fits.
      return "The temp folder \"" + status.temp_path +
             "\" is too small for this creative: it needs " + size_text(status.space_needed) +
             " free there, and has " + size_text(status.space_free, Rounding::kDown) + "." +
             kBlankLine + "Free some space there, or set TMPDIR to a folder with more room.";
    // Other statuses carry no machine fault, so the text is empty.
    default:
      return {};
  }
}

std::string zip_error_event_text(const std::string& text) {
  return "Error: " + text;
}

std::string change_not_written_text(const std::string& verb, const std::string& why) {
  return "The creative was not " + verb + ": a change could not be written into it." + kBlankLine +
         why;
}

std::string file_not_written_text(const std::string& verb, const std::string& file) {
  return "The creative was not " + verb + ": " + file + " could not be written.";
}

std::string archive_is_folder_text(const std::string& archive) {
  return "The creative was not published: " + archive +
         " is a folder. Choose a file name for the archive.";
}

std::string target_kept_text(const std::string& target) {
  return target + " could not be written; the file there is as it was.";
}

std::string preview_not_prepared_text(const std::string& why) {
  return std::string("The preview could not be prepared:") + kBlankLine + why;
}

}  // namespace brightloom
