/*
 * Holds the package cryptography, built on libsodium: a fresh header, a key derived from a
 * password, and one chunk at a time sealed or opened with XChaCha20-Poly1305. The static_asserts
 * tie the header layout to libsodium's sizes, so any mismatch stops the build. chunk_nonce and
 * chunk_ad derive each chunk's nonce and associated data from the header. A chunk therefore opens
 * only when unseal_chunk gets the same header, key, index and last flag that seal_chunk used.
 */
#include "platform/package_format.hpp"

#include <sodium.h>

#include <cstring>

namespace brightloom {

namespace {

// 24 bytes: the 16-byte nonce base plus an 8-byte index, as asserted below.
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == sizeof(PackageKey{}.bytes));
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == kPackageTagSize);
static_assert(kNonceSize == kPackageNonceBaseSize + sizeof(std::uint64_t));
static_assert(crypto_pwhash_SALTBYTES == kPackageSaltSize);

// The nonce base followed by the chunk's index, little-endian.
void chunk_nonce(const PackageHeader& header, std::uint64_t index,
                 unsigned char (&nonce)[kNonceSize]) {
  std::memcpy(nonce, header.data() + kPackageNonceOffset, kPackageNonceBaseSize);
  for (std::size_t i = 0; i < 8; ++i) {
    // Little-endian, e.g. index 258 (0x102) puts 0x02 then 0x01 after the base, with zeros beyond.
    nonce[kPackageNonceBaseSize + i] = static_cast<unsigned char>(index >> (8 * i));
  }
}

// The header and the last-chunk flag, bound into every chunk.
void chunk_ad(const PackageHeader& header, bool last, unsigned char (&ad)[kPackageHeaderSize + 1]) {
  std::memcpy(ad, header.data(), kPackageHeaderSize);
  // 37 header bytes (magic 4, version 1, salt 16, nonce base 16) and one flag byte, so flipping
  // the flag or any header byte makes the tag fail.
  ad[kPackageHeaderSize] = last ? 1 : 0;
}

}  // namespace

const PackageFormat* find_package_format(unsigned char version) {
  for (const PackageFormat& format : kPackageFormats) {
    if (format.version == version) return &format;
  }
  return nullptr;
}

PackageKey::~PackageKey() {
  wipe(bytes.data(), bytes.size());
}

bool sodium_ready() {
  // A function-local static, so sodium_init runs once even across threads; it returns 1 when
  // already initialised and -1 on failure, hence >= 0.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

void wipe(void* data, std::size_t size) {
  // Unlike memset, sodium_memzero is not dropped by the optimiser when the memory is not read
  // again.
  sodium_memzero(data, size);
}

PackageHeader new_package_header() {
  PackageHeader header{};
  std::memcpy(header.data(), kPackageMagic, sizeof kPackageMagic);
  header[kPackageVersionOffset] = kCurrentPackageFormat.version;
  // The nonce base directly follows the salt, so one call fills both with random bytes.
  randombytes_buf(header.data() + kPackageSaltOffset, kPackageSaltSize + kPackageNonceBaseSize);
  return header;
}

bool derive_package_key(const PackageFormat& format, const std::string& password,
                        const PackageHeader& header, PackageKey& key) {
  const unsigned char* salt = header.data() + kPackageSaltOffset;
#ifdef BRIGHTLOOM_FUZZ_FAST_KDF
  // Fuzz builds only: Argon2id would take nearly all of each run, and the fuzzer must reach
  // the archive and XML code behind it. Packages made so open in fuzz builds alone.
  static_assert(kPackageSaltSize >= crypto_generichash_KEYBYTES_MIN);
  (void)format;
  return crypto_generichash(key.bytes.data(), key.bytes.size(),
                            reinterpret_cast<const unsigned char*>(password.data()),
                            password.size(), salt, kPackageSaltSize) == 0;
#else
  // Passes and memory come from the format entry, so a package's key depends on the version byte
  // its header carries.
  return crypto_pwhash(key.bytes.data(), key.bytes.size(), password.data(), password.size(), salt,
                       format.kdf_passes, format.kdf_memory, crypto_pwhash_ALG_ARGON2ID13) == 0;
#endif
}

void seal_chunk(const PackageHeader& header, const PackageKey& key, std::uint64_t index, bool last,
                const unsigned char* plain, std::size_t size, unsigned char* sealed) {
  unsigned char nonce[kNonceSize];
  unsigned char ad[kPackageHeaderSize + 1];
  chunk_nonce(header, index, nonce);
  chunk_ad(header, last, ad);
  // sealed receives size bytes of ciphertext followed by the 16-byte tag; the length output is not
  // needed because it is always size + 16.
  crypto_aead_xchacha20poly1305_ietf_encrypt(sealed, nullptr, plain, size, ad, sizeof ad, nullptr,
                                             nonce, key.bytes.data());
}

bool unseal_chunk(const PackageHeader& header, const PackageKey& key, std::uint64_t index,
                  bool last, const unsigned char* sealed, std::size_t size, unsigned char* plain) {
  unsigned char nonce[kNonceSize];
  unsigned char ad[kPackageHeaderSize + 1];
  chunk_nonce(header, index, nonce);
  chunk_ad(header, last, ad);
  // size includes the tag, so fewer than 16 bytes, or any change to the bytes, index, header or
  // flag, yields false.
  return crypto_aead_xchacha20poly1305_ietf_decrypt(plain, nullptr, nullptr, sealed, size, ad,
                                                    sizeof ad, nonce, key.bytes.data()) == 0;
}

}  // namespace brightloom
