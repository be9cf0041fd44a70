/*
 * Writes a package as a stream of chunks. write() fills the current Job, and each full one is
 * queued for a worker thread that seals it and writes it at its fixed offset while the caller
 * fills the next. The last chunk stays in filling_ until commit(), since only then is it known to
 * be last and sealed with the flag set. Jobs move between free_, filling_ and queue_ under mutex_,
 * with busy_ counting those queued or being sealed. Calls go prepare, begin, any writes, then
 * commit. The first failure is kept in result_ and failure_, and later calls then report false.
 */
#include "platform/package_writer.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace brightloom {

namespace {

// Written packages always use the current format's chunk size.
constexpr std::size_t kChunk = kCurrentPackageFormat.chunk_size;
constexpr std::size_t kSealed = kChunk + kPackageTagSize;
// Chunks in flight while writing.
constexpr std::size_t kWriteSlots = 6;
constexpr unsigned kThreads = 4;

std::error_code last_error() {
  return {errno, std::generic_category()};
}

}  // namespace

// One chunk's buffers; size counts the plain bytes filled, and index fixes both its nonce and its
// place in the file.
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
  for (auto& job : jobs_) wipe(job->plain.data(), job->plain.size());
}

void PackageWriter::fail(int code, const char* what, std::error_code error) {
  const std::lock_guard lock(mutex_);
  // Only the first failure is kept, so a later one from another worker does not replace its text.
  if (result_ != 0) return;
  result_ = code;
  failure_ = file_failure_text(what, target_, error);
}

std::string PackageWriter::failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

int PackageWriter::prepare(const std::string& target, const std::string& password) {
  target_ = target;
  header_ = new_package_header();
  if (!derive_package_key(kCurrentPackageFormat, password, header_, key_)) {
    return PackageResult::kKeyDerivationFailed;
  }
  return PackageResult::kOk;
}

bool PackageWriter::begin() {
  file_ = std::make_unique<AtomicFile>(target_);
  if (const auto error = file_->open()) {
    fail(PackageResult::kCannotWriteTarget, "Cannot create", error);
    return false;
  }
  if (!pwrite_full(file_->fd(), header_.data(), header_.size(), 0)) {
    fail(PackageResult::kCannotWriteTarget, "Cannot write", last_error());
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
      // Once stopping, a worker still drains the queue and exits only when it is empty.
      if (queue_.empty()) return;
      // Taking the newest job first is harmless, since each chunk goes to its own offset.
      job = queue_.back();
      queue_.pop_back();
    }
    // Always not last: a job is queued only once another byte follows it.
    seal_chunk(header_, key_, job->index, false, job->plain.data(), job->size, job->sealed.data());
    // E.g. index 3: 37 + 3 × (1048576 + 16) = 3145813.
    const std::uint64_t offset = kPackageHeaderSize + job->index * kSealed;
    const bool written =
        pwrite_full(file_->fd(), job->sealed.data(), job->size + kPackageTagSize, offset);
    if (!written) fail(PackageResult::kCannotWriteTarget, "Cannot write", last_error());
    // The disk starts on it now, so that the fsync of the commit finds little left to do.
    if (written) {
      ::sync_file_range(file_->fd(), static_cast<off_t>(offset), kSealed, SYNC_FILE_RANGE_WRITE);
    }
    {
      const std::lock_guard lock(mutex_);
      // The job returns to free_ even after a failed write, so submit_full_chunk never waits
      // forever.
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
  // Reports a failure a worker has recorded by now; a later one shows up on the next call.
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
  // Workers set result_, so it is read under the lock.
  const std::lock_guard lock(mutex_);
  return result_ == 0;
}

bool PackageWriter::wait_idle() {
  std::unique_lock lock(mutex_);
  // Every full chunk must be written, and any failure known, before the last chunk goes out and
  // the file is committed.
  changed_.wait(lock, [this] { return busy_ == 0; });
  return result_ == 0;
}

int PackageWriter::commit() {
  // Without a successful begin, or after commit has already run, there is no chunk to seal.
  if (!filling_) return result_ != 0 ? result_ : PackageResult::kCannotWriteTarget;
  if (!wait_idle()) return result_;
  Job& last = *filling_;
  seal_chunk(header_, key_, last.index, true, last.plain.data(), last.size, last.sealed.data());
  if (!pwrite_full(file_->fd(), last.sealed.data(), last.size + kPackageTagSize,
                   kPackageHeaderSize + last.index * kSealed)) {
    fail(PackageResult::kCannotWriteTarget, "Cannot write", last_error());
    return result_;
  }
  // Cleared before the file commit, so a second commit returns early instead of sealing again.
  filling_ = nullptr;
  if (const auto error = file_->commit()) {
    fail(PackageResult::kCannotWriteTarget, "Cannot write", error);
    return result_;
  }
  return PackageResult::kOk;
}

}  // namespace brightloom
