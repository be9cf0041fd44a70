#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/archiver.hpp"
#include "platform/cipher.hpp"
#include "platform/file_io.hpp"
#include "platform/folders.hpp"
#include "support/paths.hpp"

namespace brightloom {

// The road between a package file and a work folder, shared by the player and the editor.
// Each step returns what failed; the callers turn that into their own messages.

enum class PasswordChoice { kEditable, kPublished, kNone };

// "QMF" or "qmf" within the last four characters picks the editable password, else "YRK" or
// "yrk" the published one, else none. A shorter path is looked at whole.
PasswordChoice choose_password(const std::string& path);

// " " followed by r * 100000 in its shortest form of at most 15 significant digits, "." as
// the decimal point whatever the locale.
std::string work_folder_name(float r);

// A value in [0, 1) from a generator reseeded from the clock.
float next_random();

// Creates base_folder + a fresh name by the naming rule, private to the user, and holds it (see
// make_held_folder). base_folder ends with "/" and is created when missing.
WorkFolder make_work_folder(const std::string& base_folder, FolderFault* fault = nullptr);

// The published package, as publishing writes it and the player looks for it.
inline constexpr const char* kPublishedPackage = "default.yrk";
// What the dialogs that pick an editable package offer.
inline constexpr const char* kEditableFilter = "Brightloom Editable Duzezedas (*.qmf) | *.qmf";

inline constexpr const char* kPlayerBaseFolder = "crypt_sys2";
inline constexpr const char* kEditorBaseFolder = "crypt_sys";

// How much a package may write when it is unpacked. A creative's media is stored as it is, so
// an honest package unpacks to about its own size; an archive bomb to thousands of times it.
// The limit is a generous multiple of the package's size, and never past the free space of the
// temp folder less a small reserve.
struct UnpackBudget {
  // Deflate never packs much more than 1032 to 1, so an honest package, however well its files
  // deflate, unpacks to less than this; archives whose entries share their data go far past it.
  static constexpr std::uint64_t kSizeFactor = 1100;
  static constexpr std::uint64_t kFloor = 64ull << 20;   // tiny packages of plain text
  static constexpr std::uint64_t kReserve = 8ull << 20;  // or an eighth of what is free
  std::uint64_t by_size = 0;
  std::optional<std::uint64_t> by_space;  // unknown when the free space cannot be read

  std::uint64_t bytes() const { return by_space ? std::min(by_size, *by_space) : by_size; }
  // The free space the temp folder needs for an archive that unpacks to unpacked bytes.
  static std::uint64_t space_needed(std::uint64_t unpacked);
};
UnpackBudget unpack_budget(std::uint64_t package_size, std::optional<std::uint64_t> free_bytes);

// Bytes free for this user in the file system of folder; nothing when it cannot be read.
std::optional<std::uint64_t> free_space(const std::string& folder);

struct UnpackStatus {
  enum class Failed { kNothing, kWorkFolder, kDecryption, kNoRoom, kExtraction };
  Failed failed = Failed::kNothing;
  // The new work folder, held until it is let go; none when none could be made.
  WorkFolder work_folder;
  // kWorkFolder: what is wrong and where.
  FolderFault fault;
  // kNoRoom: the temp folder (the temp path's, without its "/"), the free space the package
  // needs there and what it has.
  std::string temp_path;
  std::uint64_t space_needed = 0;
  std::uint64_t space_free = 0;
  int cipher_result = 0;
  // Texts of the archiver's error events, in the order they came.
  std::vector<std::string> zip_errors;

  bool ok() const { return failed == Failed::kNothing; }
};

// Makes a fresh work folder below base_folder and extracts package into it, decrypting it with
// password as the archiver reads: no plain archive is ever written. A package that turns out
// damaged part way is a decryption failure; whatever was extracted by then stays. A package
// that would not fit in the temp folder is not extracted at all. The cipher's and the
// archiver's own handlers still hear every event as it comes; the cipher keeps the password.
UnpackStatus unpack_package(const std::string& package, const std::string& password,
                            const std::string& base_folder, PackageCipher& cipher,
                            Archiver& archiver);

struct PackStatus {
  enum class Failed { kNothing, kPacking, kEncryption };
  Failed failed = Failed::kNothing;
  // Texts of the archiver's error events, in the order they came.
  std::vector<std::string> zip_errors;
  int cipher_result = 0;
  // Why the target could not be written.
  std::string cipher_text;

  bool ok() const { return failed == Failed::kNothing; }
  // What the archiver said last: a failure record keeps the latest text.
  std::string zip_error_text() const { return zip_errors.empty() ? "" : zip_errors.back(); }
};

// Files of one folder for an archive: "*" for the whole tree, or names joined with "|".
struct ArchiveBatch {
  std::string folder;
  std::string files;
  // What is worth deflating is deflated at this level.
  int level = Archiver::kDefaultCompressionLevel;
};

// The level of the program that ships in a publication: stored. Most of `play` is the Flash
// runtime's resources, compressed already; deflate at any level from 1 to 6 saves under 4 % of
// it and takes about twice as long as the rest of publishing the sample.
inline constexpr int kProgramCompressionLevel = 0;

// Packs the batches, in order, into one archive written through the atomic file: archive is
// replaced only once the new one is whole, and stays as it was after any failure. Stops at the
// first batch that fails.
PackStatus pack_archive(Archiver& archiver, const std::vector<ArchiveBatch>& batches,
                        const std::string& archive);

// Packs every file of folder into an archive encrypted with password as it is written, into a
// fresh file that replaces target only once it is whole; the cipher keeps the password. A failure
// to read a file is a packing failure; a failure to derive the key or to write the target is an
// encryption failure, with cipher_text telling why (the archiver hears of a failed write too).
// Either way target is left as it was.
PackStatus pack_package(const std::string& folder, const std::string& password,
                        const std::string& target, Archiver& archiver, PackageCipher& cipher);

}  // namespace brightloom
