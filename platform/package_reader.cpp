#include "platform/package_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace brightloom {

namespace {

// Chunks decrypted ahead while reading, and the slots that hold them.
constexpr std::size_t kReadSlots = 12;
constexpr std::size_t kReadAhead = 8;
constexpr unsigned kThreads = 4;

std::error_code last_error() {
  return {errno, std::generic_category()};
}

}  // namespace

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
    if (!slot->plain.empty()) wipe(slot->plain.data(), slot->plain.size());
  }
}

int PackageReader::open(const std::string& source, const std::string& password,
                        std::function<void(int, const std::string&)> on_message) {
  source_ = source;
  on_message_ = std::move(on_message);
  auto io_failure = [this](std::string text) {
    if (on_message_) on_message_(PackageResult::kCannotReadSource, text);
    return PackageResult::kCannotReadSource;
  };

  // A package named by the user may be a FIFO or a device: opening without blocking and
  // reading only a regular file keeps the program from waiting forever.
  fd_ = Fd(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd_.valid()) return io_failure(file_failure_text("Cannot open", source, last_error()));
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) {
    return io_failure(file_failure_text("Cannot read", source, last_error()));
  }
  if (!S_ISREG(st.st_mode)) return io_failure("Cannot open \"" + source + "\": not a file");

  const ssize_t header_size = pread_full(fd_.get(), header_.data(), header_.size(), 0);
  if (header_size < 0) return io_failure(file_failure_text("Cannot read", source, last_error()));
  if (static_cast<std::size_t>(header_size) <= sizeof kPackageMagic ||
      std::memcmp(header_.data(), kPackageMagic, sizeof kPackageMagic) != 0) {
    return PackageResult::kNotAPackage;
  }
  // Each package is read by the parameters of the version it was written in.
  format_ = find_package_format(header_[kPackageVersionOffset]);
  if (!format_) return PackageResult::kNotAPackage;
  chunk_size_ = format_->chunk_size;
  sealed_size_ = chunk_size_ + kPackageTagSize;

  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  if (file_size <= kPackageHeaderSize) return PackageResult::kTruncated;
  const std::uint64_t body = file_size - kPackageHeaderSize;
  chunks_ = (body + sealed_size_ - 1) / sealed_size_;
  last_sealed_size_ = body - (chunks_ - 1) * sealed_size_;
  if (last_sealed_size_ < kPackageTagSize) return PackageResult::kBadPasswordOrDamaged;
  plain_size_ = (chunks_ - 1) * chunk_size_ + (last_sealed_size_ - kPackageTagSize);
  verified_.assign(chunks_, false);

  if (!derive_package_key(*format_, password, header_, key_)) {
    return PackageResult::kKeyDerivationFailed;
  }
  for (std::size_t i = 0; i < kReadSlots; ++i) slots_.push_back(std::make_unique<Slot>());
  // The end first: it tells a wrong password, a cut or a glued-on file before any work.
  if (!chunk(chunks_ - 1)) return result_;
  ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  if (chunks_ > 2) {
    for (unsigned i = 0; i < kThreads; ++i) workers_.emplace_back([this] { work(); });
  }
  return PackageResult::kOk;
}

int PackageReader::open_chunk(std::uint64_t index, unsigned char* sealed, unsigned char* plain) {
  const bool last = index + 1 == chunks_;
  const std::size_t size = last ? last_sealed_size_ : sealed_size_;
  const ssize_t n = pread_full(fd_.get(), sealed, size, kPackageHeaderSize + index * sealed_size_);
  if (n < 0) return PackageResult::kCannotReadSource;
  if (static_cast<std::size_t>(n) != size) return PackageResult::kTruncated;  // shrank meanwhile
  if (unseal_chunk(header_, key_, index, last, sealed, size, plain)) return PackageResult::kOk;
  // A last chunk that opens as an inner one: the file was cut at a chunk edge.
  if (last && size == sealed_size_ &&
      unseal_chunk(header_, key_, index, false, sealed, size, plain)) {
    return PackageResult::kTruncated;
  }
  return PackageResult::kBadPasswordOrDamaged;
}

int PackageReader::load(std::uint64_t index, Slot& slot) {
  if (slot.plain.empty()) {
    slot.plain.resize(chunk_size_);
    slot.sealed.resize(sealed_size_);
  }
  const int result = open_chunk(index, slot.sealed.data(), slot.plain.data());
  if (result == PackageResult::kCannotReadSource) slot.io_error = last_error();
  slot.size = index + 1 == chunks_ ? last_sealed_size_ - kPackageTagSize : chunk_size_;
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
    if (error == PackageResult::kCannotReadSource && on_message_) {
      on_message_(error, file_failure_text("Cannot read", source_, io_error));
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
    const Slot* slot = chunk(at / chunk_size_);
    if (!slot) return -1;
    const std::size_t within = static_cast<std::size_t>(at % chunk_size_);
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

}  // namespace brightloom
