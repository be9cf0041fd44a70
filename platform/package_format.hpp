#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace brightloom {

// The package file: a header (magic "BLPK", version, Argon2id salt, nonce base), then the
// content in chunks of the version's chunk size, each sealed on its own with
// XChaCha20-Poly1305. A chunk's nonce is the nonce base followed by its index, so a chunk moved,
// dropped or copied no longer opens; its associated data is the header and a flag marking the
// last chunk, so a file cut at a chunk edge or glued onto is refused too. Every chunk but the
// last is full, so any chunk is found from its index alone.

// What reading or writing a package comes to: kOk, or why it failed. Wrapped in a struct so
// that the short names stay out of the namespace.
struct PackageResult {
  enum Code : int {
    kOk = 0,
    kCannotReadSource = 1,
    kNotAPackage = 2,  // wrong magic or unknown version
    kBadPasswordOrDamaged = 3,
    kTruncated = 4,
    kCannotWriteTarget = 5,
    kKeyDerivationFailed = 6,
    kNoPassword = 7,  // an empty password protects nothing: never used
  };
};

// What a version fixes beyond the header. Every package people hold was written with the
// parameters of its version, so an entry never changes: other parameters make a new version,
// added here beside the old ones, and the old ones still open.
struct PackageFormat {
  unsigned char version;
  std::size_t chunk_size;         // plain bytes in every chunk but the last
  unsigned long long kdf_passes;  // Argon2id's
  std::size_t kdf_memory;         // bytes
};

inline constexpr PackageFormat kPackageFormats[] = {
    // Argon2id at libsodium's interactive limits, 1 MiB chunks.
    {2, std::size_t{1} << 20, 2, std::size_t{64} << 20},
};
// The version packages are written in.
inline constexpr const PackageFormat& kCurrentPackageFormat = kPackageFormats[0];

// The entry of version; nullptr when no reader knows it.
const PackageFormat* find_package_format(unsigned char version);

inline constexpr unsigned char kPackageMagic[4] = {'B', 'L', 'P', 'K'};
inline constexpr std::size_t kPackageSaltSize = 16;
inline constexpr std::size_t kPackageNonceBaseSize = 16;
inline constexpr std::size_t kPackageVersionOffset = sizeof kPackageMagic;
inline constexpr std::size_t kPackageSaltOffset = kPackageVersionOffset + 1;
inline constexpr std::size_t kPackageNonceOffset = kPackageSaltOffset + kPackageSaltSize;
inline constexpr std::size_t kPackageHeaderSize = kPackageNonceOffset + kPackageNonceBaseSize;
inline constexpr std::size_t kPackageTagSize = 16;

using PackageHeader = std::array<unsigned char, kPackageHeaderSize>;

// Keys wiped on every way out.
struct PackageKey {
  std::array<unsigned char, 32> bytes{};
  PackageKey() = default;
  PackageKey(const PackageKey&) = delete;
  PackageKey& operator=(const PackageKey&) = delete;
  ~PackageKey();
};

// libsodium, initialised once; false when it cannot be.
bool sodium_ready();

// Wipes memory that held plain content or keys.
void wipe(void* data, std::size_t size);

// A header of the current version with a fresh salt and nonce base.
PackageHeader new_package_header();

// The key of password for a package with header, by the parameters of format.
bool derive_package_key(const PackageFormat& format, const std::string& password,
                        const PackageHeader& header, PackageKey& key);

// Seals size plain bytes of chunk index into sealed (size + kPackageTagSize bytes).
void seal_chunk(const PackageHeader& header, const PackageKey& key, std::uint64_t index, bool last,
                const unsigned char* plain, std::size_t size, unsigned char* sealed);
// Opens size sealed bytes of chunk index into plain; false when they do not authenticate.
bool unseal_chunk(const PackageHeader& header, const PackageKey& key, std::uint64_t index,
                  bool last, const unsigned char* sealed, std::size_t size, unsigned char* plain);

}  // namespace brightloom
