#pragma once

#include <cstdint>
#include <string>

#include "package/package.hpp"

namespace brightloom {

// What the programs tell the user when a step of the package road failed, read from the
// status the step returned. Each text is written here once, for the player, the editor and the
// folder converter alike.

inline constexpr const char* kEncryptionFailedTitle =
    "File creation failed while enryption was in progress";

// What stands between a message's statement and the detail that follows it.
inline constexpr const char* kBlankLine = "\r\n\r\n";

// config.xml of a package that opened cannot be read as a document.
inline constexpr const char* kConfigParsingFailed = "Error in parsing configuration";
// config.xml names no main movie.
inline constexpr const char* kNoMainSwf = "Error in XML parsing for main_swf";

// An error event of the archiver as the player shows it.
std::string zip_error_event_text(const std::string& text);

// Saving or publishing stopped (verb: "saved", "published") before anything was packed: a
// panel's value could not be written back (why: the panel's error), or file could not be
// written.
std::string change_not_written_text(const std::string& verb, const std::string& why);
std::string file_not_written_text(const std::string& verb, const std::string& file);
// Publishing onto a folder's name.
std::string archive_is_folder_text(const std::string& archive);
// The prompt of a failed encryption over target, which is left as it was.
std::string target_kept_text(const std::string& target);
// The prompt of a failed encryption in the folder converter.
inline constexpr const char* kConvertedPackageNotCreated = "The QMF file was not created.";
// The preview's write-back failed (why: the panel's error).
std::string preview_not_prepared_text(const std::string& why);

// A failed open: a machine fault (kWorkFolder, kNoRoom) names the folder and what is wrong
// with it; otherwise "File not compatible. Decryption failed", or "File was not extracted!"
// titled "Extract report". Nothing for a status that is ok.
void report_unpack_failure(const UnpackStatus& status);

// A failed packing: "Error creating:", an empty line and the archiver's last error text,
// titled "ZIP error!".
void report_zip_failure(const PackStatus& status);

// A failed encryption: prompt and, after an empty line, why the target could not be written
// when the cipher said so; exclamation icon, titled kEncryptionFailedTitle.
void report_encryption_failure(const std::string& prompt, const PackStatus& status);

// What a machine fault of unpacking (kWorkFolder, kNoRoom) tells the user: the folder and what
// is wrong with it.
std::string unpack_fault_text(const UnpackStatus& status);

// A size for people: "13 KB", "250 MB", "2.2 GB". What is needed is rounded up and what is
// free rounded down, so that a size that does not fit never reads as one that does.
enum class Rounding { kUp, kDown };
std::string size_text(std::uint64_t bytes, Rounding rounding = Rounding::kUp);

}  // namespace brightloom
