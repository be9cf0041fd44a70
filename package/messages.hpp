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
