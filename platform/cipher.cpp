#include "platform/cipher.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace brightloom {

namespace {

constexpr unsigned char kMagic[4] = {'B', 'L', 'P', 'K'};
constexpr std::size_t kHeaderSize = PackageCipher::kHeaderSize;
constexpr std::size_t kChunk = PackageCipher::kChunkSize;
constexpr std::size_t kSealed = PackageCipher::kSealedChunkSize;
constexpr std::size_t kTagSize = PackageCipher::kTagSize;
constexpr std::size_t kSaltOffset = sizeof kMagic + 1;
constexpr std::size_t kNonceOffset = kSaltOffset + PackageCipher::kSaltSize;
// Chunks in flight while writing, and chunks decrypted ahead while reading.
constexpr std::size_t kWriteSlots = 6;
constexpr std::size_t kReadSlots = 12;
constexpr std::size_t kReadAhead = 8;
constexpr unsigned kThreads = 4;

static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == PackageCipher::kTagSize);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES ==
              PackageCipher::kNonceBaseSize + sizeof(std::uint64_t));
static_assert(crypto_pwhash_SALTBYTES == PackageCipher::kSaltSize);

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool derive_key(const std::string& password, const unsigned char* salt, PackageKey& key) {
#ifdef BRIGHTLOOM_FUZZ_FAST_KDF
  // Fuzz builds only: Argon2id would take nearly all of each run, and the fuzzer must reach
  // the archive and XML code behind it. Packages made so open in fuzz builds alone.
  static_assert(PackageCipher::kSaltSize >= crypto_generichash_KEYBYTES_MIN);
  return crypto_generichash(key.bytes.data(), key.bytes.size(),
                            reinterpret_cast<const unsigned char*>(password.data()),
                            password.size(), salt, PackageCipher::kSaltSize) == 0;
#else
  return crypto_pwhash(key.bytes.data(), key.bytes.size(), password.data(), password.size(), salt,
                       crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                       crypto_pwhash_ALG_ARGON2ID13) == 0;
#endif
}

using Header = std::array<unsigned char, kHeaderSize>;

// The nonce base followed by the chunk's index, little-endian.
void chunk_nonce(const Header& header, std::uint64_t index,
                 unsigned char (&nonce)[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES]) {
  std::memcpy(nonce, header.data() + kNonceOffset, PackageCipher::kNonceBaseSize);
  for (std::size_t i = 0; i < 8; ++i) {
    nonce[PackageCipher::kNonceBaseSize + i] = static_cast<unsigned char>(index >> (8 * i));
  }
}

// The header and the last-chunk flag, bound into every chunk.
void chunk_ad(const Header& header, bool last, unsigned char (&ad)[kHeaderSize + 1]) {
  std::memcpy(ad, header.data(), kHeaderSize);
  ad[kHeaderSize] = last ? 1 : 0;
}

void seal(const Header& header, const PackageKey& key, std::uint64_t index, bool last,
          const unsigned char* plain, std::size_t size, unsigned char* sealed) {
  unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
  unsigned char ad[kHeaderSize + 1];
  chunk_nonce(header, index, nonce);
  chunk_ad(header, last, ad);
  crypto_aead_xchacha20poly1305_ietf_encrypt(sealed, nullptr, plain, size, ad, sizeof ad, nullptr,
                                             nonce, key.bytes.data());
}

bool unseal(const Header& header, const PackageKey& key, std::uint64_t index, bool last,
            const unsigned char* sealed, std::size_t size, unsigned char* plain) {
  unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
  unsigned char ad[kHeaderSize + 1];
  chunk_nonce(header, index, nonce);
  chunk_ad(header, last, ad);
  return crypto_aead_xchacha20poly1305_ietf_decrypt(plain, nullptr, nullptr, sealed, size, ad,
                                                    sizeof ad, nonce, key.bytes.data()) == 0;
}

std::string io_text(const char* what, const std::string& path, std::error_code error) {
  return std::string(what) + " \"" + path + "\": " + error.message();
}

// Tells the handler, when there is one, and gives back the code.
int report(const PackageCipher::MessageHandler& handler, int code, const std::string& text) {
  if (handler) handler(code, text);
  return code;
}

std::error_code last_error() {
  return {errno, std::generic_category()};
}

}  // namespace

PackageKey::~PackageKey() {
  sodium_memzero(bytes.data(), bytes.size());
}

// ---- writing ----

struct PackageWriter::Job {
  std::vector<unsigned char> plain = std::vector<unsigned char>(kChunk);
  std::vector<unsigned char> sealed = std::vector<unsigned char>(kSealed);
  std::size_t size = 0;
  std::uint64_t index = 0;
};

PackageWriter::PackageWriter() = default;

PackageWriter::~PackageWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
  for (auto& job : jobs_) sodium_memzero(job->plain.data(), job->plain.size());
}

void PackageWriter::fail(int code, const char* what, std::error_code error) {
  const std::lock_guard lock(mutex_);
  if (result_ != 0) return;
  result_ = code;
  failure_ = io_text(what, target_, error);
}

std::string PackageWriter::failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

bool PackageWriter::begin() {
  file_ = std::make_unique<AtomicFile>(target_);
  if (const auto error = file_->open()) {
    fail(PackageCipher::kCannotWriteTarget, "Cannot create", error);
    return false;
  }
  if (!pwrite_full(file_->fd(), header_.data(), header_.size(), 0)) {
    fail(PackageCipher::kCannotWriteTarget, "Cannot write", last_error());
    return false;
  }
  for (std::size_t i = 0; i < kWriteSlots; ++i) {
    jobs_.push_back(std::make_unique<Job>());
    free_.push_back(jobs_.back().get());
  }
  filling_ = free_.back();
  free_.pop_back();
  filling_->index = next_index_++;
  for (unsigned i = 0; i < kThreads; ++i) workers_.emplace_back([this] { work(); });
  return true;
}

void PackageWriter::work() {
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = queue_.back();
      queue_.pop_back();
    }
    seal(header_, key_, job->index, false, job->plain.data(), job->size, job->sealed.data());
    const std::uint64_t offset = kHeaderSize + job->index * kSealed;
    const bool written = pwrite_full(file_->fd(), job->sealed.data(), job->size + kTagSize, offset);
    if (!written) fail(PackageCipher::kCannotWriteTarget, "Cannot write", last_error());
    // The disk starts on it now, so that the fsync of the commit finds little left to do.
    if (written) {
      ::sync_file_range(file_->fd(), static_cast<off_t>(offset), kSealed, SYNC_FILE_RANGE_WRITE);
    }
    {
      const std::lock_guard lock(mutex_);
      free_.push_back(job);
      --busy_;
    }
    changed_.notify_all();
  }
}

bool PackageWriter::submit_full_chunk() {
  std::unique_lock lock(mutex_);
  queue_.push_back(filling_);
  ++busy_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return !free_.empty(); });
  filling_ = free_.back();
  free_.pop_back();
  filling_->size = 0;
  filling_->index = next_index_++;
  return result_ == 0;
}

bool PackageWriter::write(const void* data, std::size_t size) {
  if (!filling_) return false;
  auto in = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // A full chunk goes out only once more follows: the last chunk carries the flag.
    if (filling_->size == kChunk && !submit_full_chunk()) return false;
    const std::size_t n = std::min(size, kChunk - filling_->size);
    std::memcpy(filling_->plain.data() + filling_->size, in, n);
    filling_->size += n;
    in += n;
    size -= n;
  }
  const std::lock_guard lock(mutex_);
  return result_ == 0;
}

bool PackageWriter::wait_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return busy_ == 0; });
  return result_ == 0;
}

int PackageWriter::commit() {
  if (!filling_) return result_ != 0 ? result_ : PackageCipher::kCannotWriteTarget;
  if (!wait_idle()) return result_;
  Job& last = *filling_;
  seal(header_, key_, last.index, true, last.plain.data(), last.size, last.sealed.data());
  if (!pwrite_full(file_->fd(), last.sealed.data(), last.size + kTagSize,
                   kHeaderSize + last.index * kSealed)) {
    fail(PackageCipher::kCannotWriteTarget, "Cannot write", last_error());
    return result_;
  }
  filling_ = nullptr;
  if (const auto error = file_->commit()) {
    fail(PackageCipher::kCannotWriteTarget, "Cannot write", error);
    return result_;
  }
  return PackageCipher::kOk;
}

int PackageCipher::create_package(const std::string& target, PackageWriter& writer) const {
  if (password_.empty()) return kNoPassword;
  if (!sodium_ready()) return kKeyDerivationFailed;
  writer.target_ = target;
  Header& header = writer.header_;
  std::memcpy(header.data(), kMagic, sizeof kMagic);
  header[sizeof kMagic] = kVersion;
  randombytes_buf(header.data() + kSaltOffset, kSaltSize + kNonceBaseSize);
  if (!derive_key(password_, header.data() + kSaltOffset, writer.key_)) {
    return kKeyDerivationFailed;
  }
  return kOk;
}

int PackageCipher::EncryptFile(const std::string& source, const std::string& target, bool) {
  auto fail = [this](int code, const std::string& text) { return report(on_message, code, text); };
  if (password_.empty()) return kNoPassword;
  const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(kCannotReadSource, io_text("Cannot open", source, last_error()));

  PackageWriter writer;
  if (const int result = create_package(target, writer)) return result;
  if (!writer.begin()) return fail(kCannotWriteTarget, writer.failure());
  std::vector<unsigned char> buffer(kChunk);
  for (;;) {
    const ssize_t n = read_full(in.get(), buffer.data(), buffer.size());
    if (n < 0) return fail(kCannotReadSource, io_text("Cannot read", source, last_error()));
    if (n > 0 && !writer.write(buffer.data(), static_cast<std::size_t>(n))) {
      return fail(kCannotWriteTarget, writer.failure());
    }
    if (static_cast<std::size_t>(n) < buffer.size()) break;
  }
  if (const int result = writer.commit()) return fail(result, writer.failure());
  return kOk;
}

// ---- reading ----

struct PackageReader::Slot {
  enum State { kEmpty, kLoading, kReady, kFailed };
  std::vector<unsigned char> plain;
  std::vector<unsigned char> sealed;
  std::uint64_t index = 0;
  State state = kEmpty;
  int error = 0;  // the result code of a failed load
  std::error_code io_error;
  std::uint64_t used = 0;
  std::size_t size = 0;
};

PackageReader::PackageReader() = default;

PackageReader::~PackageReader() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
  for (auto& slot : slots_) {
    if (!slot->plain.empty()) sodium_memzero(slot->plain.data(), slot->plain.size());
  }
}

int PackageReader::open_chunk(std::uint64_t index, unsigned char* sealed, unsigned char* plain) {
  const bool last = index + 1 == chunks_;
  const std::size_t size = last ? last_sealed_size_ : kSealed;
  const ssize_t n = pread_full(fd_.get(), sealed, size, kHeaderSize + index * kSealed);
  if (n < 0) return PackageCipher::kCannotReadSource;
  if (static_cast<std::size_t>(n) != size) return PackageCipher::kTruncated;  // shrank meanwhile
  if (unseal(header_, key_, index, last, sealed, size, plain)) return PackageCipher::kOk;
  // A last chunk that opens as an inner one: the file was cut at a chunk edge.
  if (last && size == kSealed && unseal(header_, key_, index, false, sealed, size, plain)) {
    return PackageCipher::kTruncated;
  }
  return PackageCipher::kBadPasswordOrDamaged;
}

int PackageReader::load(std::uint64_t index, Slot& slot) {
  if (slot.plain.empty()) {
    slot.plain.resize(kChunk);
    slot.sealed.resize(kSealed);
  }
  const int result = open_chunk(index, slot.sealed.data(), slot.plain.data());
  if (result == PackageCipher::kCannotReadSource) slot.io_error = last_error();
  slot.size = index + 1 == chunks_ ? last_sealed_size_ - PackageCipher::kTagSize : kChunk;
  return result;
}

void PackageReader::work() {
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this, &slot] {
        if (stopping_) return true;
        // The nearest chunk first: the reader waits for it.
        for (auto& s : slots_) {
          if (s->state == Slot::kLoading && s->error == -1 && (!slot || s->index < slot->index)) {
            slot = s.get();
          }
        }
        if (slot) slot->error = 0;  // taken
        return slot != nullptr;
      });
      if (stopping_) return;
    }
    const int result = load(slot->index, *slot);
    {
      const std::lock_guard lock(mutex_);
      finish(*slot, result);
    }
    changed_.notify_all();
  }
}

// The helpers below are called with mutex_ held.

PackageReader::Slot* PackageReader::holding(std::uint64_t index) {
  for (auto& s : slots_) {
    if (s->state != Slot::kEmpty && s->index == index) return s.get();
  }
  return nullptr;
}

// An empty slot, else the least recently used one, never one being filled nor one holding a
// chunk from keep_from to keep_to.
PackageReader::Slot* PackageReader::free_slot(std::uint64_t keep_from, std::uint64_t keep_to) {
  Slot* victim = nullptr;
  for (auto& s : slots_) {
    if (s->state == Slot::kLoading) continue;
    if (s->state != Slot::kEmpty && s->index >= keep_from && s->index <= keep_to) continue;
    if (!victim || s->state == Slot::kEmpty ||
        (victim->state != Slot::kEmpty && s->used < victim->used)) {
      victim = s.get();
    }
  }
  return victim;
}

void PackageReader::finish(Slot& slot, int result) {
  slot.error = result;
  slot.state = result == 0 ? Slot::kReady : Slot::kFailed;
  if (result == 0) verified_[slot.index] = true;
}

// Starts decrypting the chunks after index on the worker threads.
void PackageReader::prefetch(std::uint64_t index) {
  if (workers_.empty()) return;
  bool queued = false;
  for (std::uint64_t next = index + 1; next <= index + kReadAhead && next < chunks_; ++next) {
    if (holding(next)) continue;
    // Not the chunk being read nor those just fetched ahead of it.
    Slot* victim = free_slot(index, index + kReadAhead);
    if (!victim) break;
    victim->index = next;
    victim->state = Slot::kLoading;
    victim->error = -1;  // waiting for a worker
    queued = true;
  }
  // Archives of many small entries read a few bytes at a time: waking the workers for nothing
  // on every read would cost more than the reads.
  if (queued) changed_.notify_all();
}

const PackageReader::Slot* PackageReader::chunk(std::uint64_t index) {
  std::unique_lock lock(mutex_);
  Slot* slot = holding(index);
  if (!slot) {
    // Not asked for yet: the least recently used slot that is not being filled.
    changed_.wait(lock, [this, &slot] {
      slot = free_slot(1, 0);  // keeps no chunk
      return slot != nullptr;
    });
    slot->index = index;
    slot->state = Slot::kLoading;
    slot->error = 0;  // taken by this thread
    lock.unlock();
    const int result = load(index, *slot);
    lock.lock();
    finish(*slot, result);
  }
  changed_.wait(lock, [slot] { return slot->state != Slot::kLoading; });
  slot->used = ++tick_;
  if (slot->state == Slot::kFailed) {
    const int error = slot->error;
    const std::error_code io_error = slot->io_error;
    slot->state = Slot::kEmpty;
    lock.unlock();
    if (error == PackageCipher::kCannotReadSource && on_message_) {
      on_message_(error, io_text("Cannot read", source_, io_error));
    }
    result_ = error;
    return nullptr;
  }
  prefetch(index);
  return slot;
}

std::int64_t PackageReader::read_at(std::uint64_t offset, void* buf, std::size_t size) {
  if (result_ != 0) return -1;
  if (offset >= plain_size_) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, plain_size_ - offset));
  auto out = static_cast<unsigned char*>(buf);
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = offset + done;
    const Slot* slot = chunk(at / kChunk);
    if (!slot) return -1;
    const std::size_t within = static_cast<std::size_t>(at % kChunk);
    const std::size_t n = std::min(size - done, slot->size - within);
    std::memcpy(out + done, slot->plain.data() + within, n);
    done += n;
  }
  return static_cast<std::int64_t>(done);
}

int PackageReader::verify_rest() {
  for (std::uint64_t i = 0; i < chunks_ && result_ == 0; ++i) {
    bool done = false;
    {
      const std::lock_guard lock(mutex_);
      done = verified_[i];
    }
    if (!done) chunk(i);
  }
  return result_;
}

int PackageCipher::open_package(const std::string& source, PackageReader& reader) const {
  auto io_failure = [this, &source](const char* what, std::error_code error) {
    return report(on_message, kCannotReadSource, io_text(what, source, error));
  };
  if (password_.empty()) return kNoPassword;
  if (!sodium_ready()) return kKeyDerivationFailed;
  reader.source_ = source;
  reader.on_message_ = on_message;

  // A package named by the user may be a FIFO or a device: opening without blocking and
  // reading only a regular file keeps the program from waiting forever.
  reader.fd_ = Fd(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!reader.fd_.valid()) return io_failure("Cannot open", last_error());
  struct stat st {};
  if (::fstat(reader.fd_.get(), &st) != 0) return io_failure("Cannot read", last_error());
  if (!S_ISREG(st.st_mode)) {
    return report(on_message, kCannotReadSource, "Cannot open \"" + source + "\": not a file");
  }

  Header& header = reader.header_;
  const ssize_t header_size = pread_full(reader.fd_.get(), header.data(), header.size(), 0);
  if (header_size < 0) return io_failure("Cannot read", last_error());
  if (static_cast<std::size_t>(header_size) <= sizeof kMagic ||
      std::memcmp(header.data(), kMagic, sizeof kMagic) != 0 || header[sizeof kMagic] != kVersion) {
    return kNotAPackage;
  }
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  if (file_size <= kHeaderSize) return kTruncated;
  const std::uint64_t body = file_size - kHeaderSize;
  reader.chunks_ = (body + kSealed - 1) / kSealed;
  reader.last_sealed_size_ = body - (reader.chunks_ - 1) * kSealed;
  if (reader.last_sealed_size_ < kTagSize) return kBadPasswordOrDamaged;
  reader.plain_size_ = (reader.chunks_ - 1) * kChunk + (reader.last_sealed_size_ - kTagSize);
  reader.verified_.assign(reader.chunks_, false);

  if (!derive_key(password_, header.data() + kSaltOffset, reader.key_)) {
    return kKeyDerivationFailed;
  }
  for (std::size_t i = 0; i < kReadSlots; ++i) {
    reader.slots_.push_back(std::make_unique<PackageReader::Slot>());
  }
  // The end first: it tells a wrong password, a cut or a glued-on file before any work.
  if (!reader.chunk(reader.chunks_ - 1)) {
    const int result = reader.result_;
    return result;
  }
  ::posix_fadvise(reader.fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  if (reader.chunks_ > 2) {
    for (unsigned i = 0; i < kThreads; ++i)
      reader.workers_.emplace_back([&reader] { reader.work(); });
  }
  return kOk;
}

int PackageCipher::DecryptFile(const std::string& source, const std::string& target, bool) {
  PackageReader reader;
  if (const int result = open_package(source, reader)) return result;
  AtomicFile out(target);
  auto fail = [this, &target](const char* what, std::error_code error) {
    return report(on_message, kCannotWriteTarget, io_text(what, target, error));
  };
  if (const auto error = out.open()) return fail("Cannot create", error);
  std::vector<unsigned char> buffer(kChunk);
  for (std::uint64_t offset = 0; offset < reader.size();) {
    const std::int64_t n = reader.read_at(offset, buffer.data(), buffer.size());
    if (n <= 0) return reader.result() != 0 ? reader.result() : kTruncated;
    if (const auto error = out.write(buffer.data(), static_cast<std::size_t>(n)))
      return fail("Cannot write", error);
    offset += static_cast<std::uint64_t>(n);
  }
  if (const int result = reader.verify_rest()) return result;
  if (const auto error = out.commit()) return fail("Cannot write", error);
  return kOk;
}

}  // namespace brightloom
