#pragma once

#include <string>
#include <vector>

#include "platform/archiver.hpp"
#include "platform/cipher.hpp"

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

// Creates base_folder + a fresh random name, private to the user, exclusively: an existing
// name gets another one. base_folder ends with "/" and is created when missing; empty when it
// is not this user's private folder or no folder could be made.
std::string make_work_folder(const std::string& base_folder);

inline constexpr const char* kPlayerBaseFolder = "crypt_sys2";
inline constexpr const char* kEditorBaseFolder = "crypt_sys";

struct UnpackStatus {
  enum class Failed { kNothing, kWorkFolder, kDecryption, kExtraction };
  Failed failed = Failed::kNothing;
  // The new work folder, without a trailing "/"; empty when none could be made.
  std::string folder;
  int cipher_result = 0;
  // Texts of the archiver's error events, in the order they came.
  std::vector<std::string> zip_errors;

  bool ok() const { return failed == Failed::kNothing; }
};

// Makes a fresh work folder below base_folder and extracts package into it, decrypting it with
// the password the cipher holds as the archiver reads: no plain archive is ever written. A
// package that turns out damaged part way is a decryption failure; whatever was extracted by
// then stays. The cipher's and the archiver's own handlers still hear every event as it comes.
UnpackStatus unpack_package(const std::string& package, const std::string& base_folder,
                            PackageCipher& cipher, Archiver& archiver);

struct PackStatus {
  enum class Failed { kNothing, kPacking, kEncryption };
  Failed failed = Failed::kNothing;
  // Texts of the archiver's error events, in the order they came.
  std::vector<std::string> zip_errors;
  int cipher_result = 0;

  bool ok() const { return failed == Failed::kNothing; }
  // What the archiver said last: a failure record keeps the latest text.
  std::string zip_error_text() const { return zip_errors.empty() ? "" : zip_errors.back(); }
};

enum class ArchiveStart {
  kFresh,      // a file already at the archive's path (a stale one from a failure) goes first
  kAddToLast,  // adds to the archive this archiver made last, as a second batch of files
};

// zlib's fastest level: for a program that ships in a publication, where deflate gains little
// and the user waits for every second of it.
inline constexpr int kFastCompressionLevel = 1;

// Packs files ("*" for the whole tree, or names joined with "|") of folder into archive; the
// files worth deflating are deflated at level.
PackStatus pack_archive(Archiver& archiver, const std::string& folder, const std::string& files,
                        const std::string& archive, ArchiveStart start = ArchiveStart::kFresh,
                        int level = Archiver::kDefaultCompressionLevel);

// Packs every file of folder into an archive encrypted with password as it is written, into a
// fresh file that replaces target only once it is whole. A failure to write the archive is a
// packing failure, as a failure to read a file is; a failure to derive the key or to put the
// finished file in place is an encryption failure. Either way target is left as it was.
PackStatus pack_package(const std::string& folder, const std::string& password,
                        const std::string& target, Archiver& archiver, PackageCipher& cipher);

}  // namespace brightloom
