/*
 * Reads, checksums and packs the files of an archive on up to sixteen worker threads, and hands
 * the writer each file's head and then its pieces, in file order. Workers claim files by index
 * through next_job_, publish the head with start, then queue pieces with push. The writer calls
 * head for file i, then next until it gets a last or failed piece, and recycle after writing each
 * piece. One mutex guards every job, the queued total and the spare buffers: ready_ wakes the
 * writer and room_ wakes workers. Destroying the pipeline stops the workers that wait for room and
 * joins them.
 */
#include "platform/zip_pipeline.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_io.hpp"

namespace brightloom {

// A raw deflate stream, set up once and reset for each use.
class Deflater {
 public:
  explicit Deflater(int level) {
    // Negative window bits give raw deflate with no zlib header or trailer, which is what ZIP
    // entries hold. A failed init leaves ready_ false, so deflateEnd only runs on a stream that
    // was set up.
    ready_ = deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ready_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool ready() const { return ready_; }
  // Resetting keeps the allocated state, so one worker's Deflater serves the probe and then each
  // file in turn.
  void reset() { deflateReset(&z_); }
  // Deflates data onto the end of out; finish ends the stream. False on a zlib failure.
  bool deflate(const unsigned char* data, std::size_t size, bool finish,
               std::vector<unsigned char>& out) {
    z_.next_in = const_cast<unsigned char*>(data);
    z_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const std::size_t used = out.size();
      // Each round adds room for at least deflateBound of the remaining input. It adds 4096 bytes
      // when that bound is smaller, for example when only the pending output of Z_FINISH is left.
      const std::size_t room = std::max<std::size_t>(deflateBound(&z_, z_.avail_in), 4096);
      out.resize(used + room);
      z_.next_out = out.data() + used;
      z_.avail_out = static_cast<uInt>(room);
      const int status = ::deflate(&z_, finish ? Z_FINISH : Z_NO_FLUSH);
      // Shrinks out back to what deflate produced, so between rounds out holds only real output.
      out.resize(used + room - z_.avail_out);
      if (status == Z_STREAM_ERROR) return false;
      // Without finish, the call is done once all input is taken and deflate left space unused,
      // since that means it had nothing more to emit. With finish, only Z_STREAM_END ends it. Any
      // other status, Z_BUF_ERROR included, loops for more room.
      if (finish ? status == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) return true;
    }
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

namespace {

// How much of a bigger file's start is deflated to decide how to pack the file.
constexpr std::size_t kProbeSize = 128 << 10;
// Pieces waiting for the writer, over all files, so that the workers read ahead into the
// files after the one being written.
constexpr std::size_t kMaxQueuedBytes = 64 << 20;
// Pieces of the file being written that may wait beyond that.
constexpr std::size_t kMaxQueuedPieces = 4;

// At least a tenth saved: less is not worth deflating the file nor inflating it again.
bool saves_enough(std::size_t deflated, std::size_t size) {
  // For 1000 bytes, at most 900 deflated passes. For 5 bytes size / 10 is 0, so the second test
  // demands fewer than 5. An empty input never passes, as nothing is below 0.
  return deflated <= size - size / 10 && deflated < size;
}

bool probe(Deflater& deflater, const unsigned char* data, std::size_t size) {
  std::vector<unsigned char> out;
  deflater.reset();
  // Only the first kProbeSize bytes are deflated, as a finished stream, and the result is judged
  // against that length rather than the whole file's.
  return deflater.deflate(data, std::min(size, kProbeSize), true, out) &&
         saves_enough(out.size(), std::min(size, kProbeSize));
}

}  // namespace

// Beside the pipeline's probe, so that the files libzip packs are judged the same way.
bool worth_deflating(const unsigned char* data, std::size_t size, int level) {
  // Level 0 stores everything, so nothing is probed.
  if (level == 0) return false;
  Deflater deflater(level);
  return deflater.ready() && probe(deflater, data, size);
}

ZipWriter::Pipeline::Pipeline(const std::vector<File>& files, int level)
    : files_(files), jobs_(files.size()) {
  level_ = level;
  // hardware_concurrency may report 0, so at least one core is assumed. There are never more
  // workers than files, so no thread starts with nothing to claim.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::min({cores, files.size(), std::size_t{16}});
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

ZipWriter::Pipeline::~Pipeline() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Workers blocked in push wait on room_, so they must be woken to see stop_. Jobs not yet
  // claimed are never started.
  room_.notify_all();
  for (std::thread& t : threads_) t.join();
}

ZipWriter::Pipeline::Head ZipWriter::Pipeline::head(std::size_t index) {
  std::unique_lock lock(mutex_);
  // Setting writing_ before waiting lets push grant this file its extra pieces. The notify wakes
  // workers already blocked on it.
  writing_ = index;
  room_.notify_all();
  Job& job = jobs_[index];
  ready_.wait(lock, [&] { return job.started; });
  return job.head;
}

ZipWriter::Pipeline::Piece ZipWriter::Pipeline::next(std::uint32_t& crc, std::uint64_t& size) {
  std::unique_lock lock(mutex_);
  Job& job = jobs_[writing_];
  // Queued pieces are handed out before a read error is reported, so the writer gets every byte
  // read before the failure.
  ready_.wait(lock, [&] { return !job.pieces.empty() || job.read_error != 0; });
  Piece piece;
  if (job.pieces.empty()) {
    piece.error = job.read_error;
    return piece;
  }
  piece = std::move(job.pieces.front());
  job.pieces.pop_front();
  queued_bytes_ -= piece.data.size();
  if (piece.last) {
    // push stored crc and size under this same lock before queuing the last piece, so they are
    // final here.
    crc = job.crc;
    size = job.size;
  }
  // Unlocking before the notify lets a woken worker take the mutex at once.
  lock.unlock();
  room_.notify_all();
  return piece;
}

void ZipWriter::Pipeline::recycle(std::vector<unsigned char>&& buffer) {
  // Buffers smaller than a full piece are dropped. The spare list is capped at two per worker plus
  // kMaxQueuedPieces.
  if (buffer.capacity() < kPieceSize) return;
  const std::lock_guard lock(mutex_);
  if (spare_.size() < 2 * threads_.size() + kMaxQueuedPieces) spare_.push_back(std::move(buffer));
}

std::vector<unsigned char> ZipWriter::Pipeline::buffer(std::size_t size) {
  std::vector<unsigned char> b;
  // Only full-size requests reuse a spare. The first read of a small file asks for its own size
  // and gets a fresh vector.
  if (size == kPieceSize) {
    const std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      b = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  b.resize(size);
  return b;
}

void ZipWriter::Pipeline::work() {
  // With level 0 nothing is deflated, and the default level only gives the constructor a valid
  // value.
  Deflater deflater(level_ == 0 ? Z_DEFAULT_COMPRESSION : level_);
  for (;;) {
    std::size_t index = 0;
    {
      const std::lock_guard lock(mutex_);
      // Files are claimed in index order, so workers read ahead into the files just after the one
      // being written.
      if (stop_ || next_job_ == jobs_.size()) return;
      index = next_job_++;
    }
    // A false result means the pipeline stopped. A file that failed still returns true, and the
    // worker claims the next one.
    if (!prepare(index, deflater)) return;
  }
}

bool ZipWriter::Pipeline::prepare(std::size_t index, Deflater& deflater) {
  Job& job = jobs_[index];
  Head head;
  const Fd in(::open(files_[index].path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
    // An unopened file still starts its job, with only open_error set, so the writer waiting in
    // head moves on and skips it.
    head.open_error = errno;
    return start(job, head);
  }
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  head.mode = packed_mode(st.st_mode);
  head.mtime = st.st_mtime;
  head.declared_size = static_cast<std::uint64_t>(st.st_size);
  const bool may_deflate = level_ != 0 && deflater.ready();

  // A byte more than the file declares tells whether it ends there.
  std::vector<unsigned char> data =
      buffer(std::min<std::uint64_t>(head.declared_size + 1, kPieceSize));
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t size = 0;
  auto read = [&]() -> int {
    const ssize_t n = read_full(in.get(), data.data(), data.size());
    if (n < 0) return errno;
    data.resize(static_cast<std::size_t>(n));
    // crc and size run over every byte as read, before any deflating, since the descriptor records
    // the uncompressed data.
    crc = crc32(crc, data.data(), static_cast<uInt>(n));
    size += static_cast<std::uint64_t>(n);
    return 0;
  };
  const std::size_t wanted = data.size();
  // A failed first read still publishes the head, with the stored method, so the writer writes the
  // entry's header and then receives the error from next.
  if (const int error = read()) return start(job, head) && fail(job, error);
  // A short read means the file ended within the first buffer. For a declared 10-byte file the
  // buffer holds 11: reading 10 ends here, while reading 11 means the file grew and it is packed
  // piece by piece.
  bool end = data.size() < wanted;

  if (end) {  // the whole file at once: deflate it and keep what is smaller
    std::vector<unsigned char> deflated;
    if (may_deflate) {
      deflater.reset();
      if (!deflater.deflate(data.data(), data.size(), true, deflated)) {
        return start(job, head) && fail(job, EIO);
      }
    }
    // The whole file is deflated as one finished stream, and the result is kept only if
    // saves_enough accepts it.
    const bool deflate = may_deflate && saves_enough(deflated.size(), data.size());
    head.method = deflate ? kMethodDeflate : kMethodStore;
    return start(job, head) &&
           push(job, index, deflate ? std::move(deflated) : std::move(data), true, crc, size);
  }

  // A bigger file is judged by its first piece alone, because the method must be in the header
  // before later pieces are read.
  const bool deflate = may_deflate && probe(deflater, data.data(), data.size());
  head.method = deflate ? kMethodDeflate : kMethodStore;
  if (!start(job, head)) return false;
  // The probe left the stream finished, so it is reset before the real stream starts.
  if (deflate) deflater.reset();
  for (;;) {
    std::vector<unsigned char> piece;
    if (deflate) {
      // Pieces feed one continuing stream and only the last finishes it. A piece may come out
      // empty while deflate holds back its output.
      if (!deflater.deflate(data.data(), data.size(), end, piece)) return fail(job, EIO);
    } else {
      piece = std::move(data);
    }
    if (!push(job, index, std::move(piece), end, crc, size)) return false;
    if (end) return true;
    data = buffer(kPieceSize);
    if (const int error = read()) return fail(job, error);
    // A file that ends exactly at a piece boundary gets one more read of zero bytes, which becomes
    // an empty last piece or the stream's final bytes.
    end = data.size() < kPieceSize;
  }
}

bool ZipWriter::Pipeline::start(Job& job, const Head& head) {
  {
    const std::lock_guard lock(mutex_);
    // Once the pipeline is stopping, no head is published.
    if (stop_) return false;
    job.head = head;
    job.started = true;
  }
  // Only the writer waits on ready_, so waking one thread is enough.
  ready_.notify_one();
  return true;
}

bool ZipWriter::Pipeline::fail(Job& job, int error) {
  {
    const std::lock_guard lock(mutex_);
    job.read_error = error;
  }
  ready_.notify_one();
  // Always true, so after a failure the worker goes on to the next file.
  return true;
}

bool ZipWriter::Pipeline::push(Job& job, std::size_t index, std::vector<unsigned char> data,
                               bool last, uLong crc, std::uint64_t size) {
  std::unique_lock lock(mutex_);
  // Beyond the total limit, only the file being written may queue, and only up to
  // kMaxQueuedPieces. Without that exception, workers ahead could fill the budget with later files
  // and leave the writer waiting forever. The test comes before adding, so the total may pass
  // kMaxQueuedBytes by one piece.
  room_.wait(lock, [&] {
    return stop_ || queued_bytes_ < kMaxQueuedBytes ||
           (index == writing_ && job.pieces.size() < kMaxQueuedPieces);
  });
  if (stop_) return false;
  queued_bytes_ += data.size();
  // crc and size go in with the last piece under one lock, so next never sees the last piece
  // without them.
  if (last) {
    job.crc = static_cast<std::uint32_t>(crc);
    job.size = size;
  }
  job.pieces.push_back(Piece{std::move(data), last, 0});
  lock.unlock();
  ready_.notify_one();
  return true;
}

}  // namespace brightloom
