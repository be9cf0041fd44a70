#include "platform/zip_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/file_io.hpp"

namespace brightloom {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kLocator64Signature = 0x07064b50;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kMadeByUnix = 3 << 8;
constexpr std::uint16_t kMethodStore = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint32_t kMax32 = 0xffffffff;
// Deflate may grow incompressible data a little; entries near the limit get Zip64 up front.
constexpr std::uint64_t kZip64Threshold = kMax32 - (64u << 20);
// How much of a bigger file's start is deflated to decide how to pack the file.
constexpr std::size_t kProbeSize = 128 << 10;
// Pieces waiting for the writer, over all files, so that the workers read ahead into the
// files after the one being written.
constexpr std::size_t kMaxQueuedBytes = 64 << 20;
// Pieces of the file being written that may wait beyond that.
constexpr std::size_t kMaxQueuedPieces = 4;

// Little-endian fields appended to a record.
class Record {
 public:
  Record& u16(std::uint16_t v) {
    bytes_.push_back(static_cast<unsigned char>(v));
    bytes_.push_back(static_cast<unsigned char>(v >> 8));
    return *this;
  }
  Record& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
  }
  Record& u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
  }
  Record& text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  const unsigned char* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
};

// The local time as MS-DOS stores it; before 1980 it cannot say, so 1980 it is.
void dos_time(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
  std::tm tm{};
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// A raw deflate stream, set up once and reset for each use.
class Deflater {
 public:
  explicit Deflater(int level) {
    ready_ = deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ready_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool ready() const { return ready_; }
  void reset() { deflateReset(&z_); }
  // Deflates data onto the end of out; finish ends the stream. False on a zlib failure.
  bool deflate(const unsigned char* data, std::size_t size, bool finish,
               std::vector<unsigned char>& out) {
    z_.next_in = const_cast<unsigned char*>(data);
    z_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const std::size_t used = out.size();
      const std::size_t room = std::max<std::size_t>(deflateBound(&z_, z_.avail_in), 4096);
      out.resize(used + room);
      z_.next_out = out.data() + used;
      z_.avail_out = static_cast<uInt>(room);
      const int status = ::deflate(&z_, finish ? Z_FINISH : Z_NO_FLUSH);
      out.resize(used + room - z_.avail_out);
      if (status == Z_STREAM_ERROR) return false;
      if (finish ? status == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) return true;
    }
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

// At least a tenth saved: less is not worth deflating the file nor inflating it again.
bool saves_enough(std::size_t deflated, std::size_t size) {
  return deflated <= size - size / 10 && deflated < size;
}

bool probe(Deflater& deflater, const unsigned char* data, std::size_t size) {
  std::vector<unsigned char> out;
  deflater.reset();
  return deflater.deflate(data, std::min(size, kProbeSize), true, out) &&
         saves_enough(out.size(), std::min(size, kProbeSize));
}

}  // namespace

bool worth_deflating(const unsigned char* data, std::size_t size, int level) {
  if (level == 0) return false;
  Deflater deflater(level);
  return deflater.ready() && probe(deflater, data, size);
}

std::uint32_t packed_mode(std::uint32_t st_mode) {
  return S_IFREG | ((st_mode & 0111) != 0 ? 0755 : 0644);
}

// Worker threads take the files in order and turn each into pieces of entry data; the writer
// takes the pieces of one file after another. Reading, checksums and deflating run in the
// workers, so the writer only writes.
class ZipWriter::Pipeline {
 public:
  Pipeline(const std::vector<File>& files, int level) : files_(files), jobs_(files.size()) {
    level_ = level;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min({cores, files.size(), std::size_t{16}});
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Pipeline() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  struct Head {
    int open_error = 0;
    std::uint16_t method = kMethodStore;
    std::uint32_t mode = 0;
    std::time_t mtime = 0;
    std::uint64_t declared_size = 0;
  };
  // Waits until the workers know how file index opened and is packed.
  Head head(std::size_t index) {
    std::unique_lock lock(mutex_);
    writing_ = index;
    room_.notify_all();
    Job& job = jobs_[index];
    ready_.wait(lock, [&] { return job.started; });
    return job.head;
  }
  struct Piece {
    std::vector<unsigned char> data;
    bool last = false;
    int error = 0;  // the read failed: no data, the entry cannot be finished
  };
  // The next piece of the file being written; the last one comes with its CRC and size.
  Piece next(std::uint32_t& crc, std::uint64_t& size) {
    std::unique_lock lock(mutex_);
    Job& job = jobs_[writing_];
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
      crc = job.crc;
      size = job.size;
    }
    lock.unlock();
    room_.notify_all();
    return piece;
  }

  // A piece's buffer the writer is done with, for a worker's next read: pieces of a mebibyte
  // come and go by the hundred, and fresh ones would each be mapped and faulted in anew.
  void recycle(std::vector<unsigned char>&& buffer) {
    if (buffer.capacity() < kPieceSize) return;
    const std::lock_guard lock(mutex_);
    if (spare_.size() < 2 * threads_.size() + kMaxQueuedPieces) spare_.push_back(std::move(buffer));
  }

 private:
  std::vector<unsigned char> buffer(std::size_t size) {
    std::vector<unsigned char> b;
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

  struct Job {
    bool started = false;
    Head head;
    int read_error = 0;
    std::deque<Piece> pieces;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
  };

  void work() {
    Deflater deflater(level_ == 0 ? Z_DEFAULT_COMPRESSION : level_);
    for (;;) {
      std::size_t index = 0;
      {
        const std::lock_guard lock(mutex_);
        if (stop_ || next_job_ == jobs_.size()) return;
        index = next_job_++;
      }
      if (!prepare(index, deflater)) return;
    }
  }

  // Reads and packs one file into its job's pieces; false once the pipeline stops.
  bool prepare(std::size_t index, Deflater& deflater) {
    Job& job = jobs_[index];
    Head head;
    const Fd in(::open(files_[index].path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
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
      crc = crc32(crc, data.data(), static_cast<uInt>(n));
      size += static_cast<std::uint64_t>(n);
      return 0;
    };
    const std::size_t wanted = data.size();
    if (const int error = read()) return start(job, head) && fail(job, error);
    bool end = data.size() < wanted;

    if (end) {  // the whole file at once: deflate it and keep what is smaller
      std::vector<unsigned char> deflated;
      if (may_deflate) {
        deflater.reset();
        if (!deflater.deflate(data.data(), data.size(), true, deflated)) {
          return start(job, head) && fail(job, EIO);
        }
      }
      const bool deflate = may_deflate && saves_enough(deflated.size(), data.size());
      head.method = deflate ? kMethodDeflate : kMethodStore;
      return start(job, head) &&
             push(job, index, deflate ? std::move(deflated) : std::move(data), true, crc, size);
    }

    const bool deflate = may_deflate && probe(deflater, data.data(), data.size());
    head.method = deflate ? kMethodDeflate : kMethodStore;
    if (!start(job, head)) return false;
    if (deflate) deflater.reset();
    for (;;) {
      std::vector<unsigned char> piece;
      if (deflate) {
        if (!deflater.deflate(data.data(), data.size(), end, piece)) return fail(job, EIO);
      } else {
        piece = std::move(data);
      }
      if (!push(job, index, std::move(piece), end, crc, size)) return false;
      if (end) return true;
      data = buffer(kPieceSize);
      if (const int error = read()) return fail(job, error);
      end = data.size() < kPieceSize;
    }
  }

  bool start(Job& job, const Head& head) {
    {
      const std::lock_guard lock(mutex_);
      if (stop_) return false;
      job.head = head;
      job.started = true;
    }
    ready_.notify_one();
    return true;
  }

  bool fail(Job& job, int error) {
    {
      const std::lock_guard lock(mutex_);
      job.read_error = error;
    }
    ready_.notify_one();
    return true;
  }

  // Queues a piece once the pipeline's memory allows; the file being written may still queue a
  // few pieces beyond it, so the writer always has its next piece coming.
  bool push(Job& job, std::size_t index, std::vector<unsigned char> data, bool last, uLong crc,
            std::uint64_t size) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] {
      return stop_ || queued_bytes_ < kMaxQueuedBytes ||
             (index == writing_ && job.pieces.size() < kMaxQueuedPieces);
    });
    if (stop_) return false;
    queued_bytes_ += data.size();
    if (last) {
      job.crc = static_cast<std::uint32_t>(crc);
      job.size = size;
    }
    job.pieces.push_back(Piece{std::move(data), last, 0});
    lock.unlock();
    ready_.notify_one();
    return true;
  }

  const std::vector<File>& files_;
  int level_ = 0;
  std::vector<Job> jobs_;
  std::mutex mutex_;
  std::condition_variable ready_;  // the writer waits for its file
  std::condition_variable room_;   // workers wait for room
  std::size_t next_job_ = 0;
  std::size_t writing_ = 0;
  std::size_t queued_bytes_ = 0;
  bool stop_ = false;
  std::vector<std::vector<unsigned char>> spare_;
  std::vector<std::thread> threads_;
};

ZipWriter::ZipWriter(ArchiveSink& sink, int level) : sink_(sink), level_(level) {}
ZipWriter::~ZipWriter() = default;

bool ZipWriter::put(const void* data, std::size_t size) {
  if (!sink_.write(data, size)) return false;
  written_ += size;
  return true;
}

bool ZipWriter::write_local_header(Entry& entry, std::time_t mtime) {
  dos_time(mtime, entry.time, entry.date);
  entry.offset = written_;
  Record r;
  r.u32(kLocalSignature)
      .u16(entry.zip64 ? 45 : 20)
      .u16(kFlagDescriptor | kFlagUtf8)
      .u16(entry.method)
      .u16(entry.time)
      .u16(entry.date)
      .u32(0)
      .u32(entry.zip64 ? kMax32 : 0)
      .u32(entry.zip64 ? kMax32 : 0)
      .u16(static_cast<std::uint16_t>(entry.name.size()))
      .u16(entry.zip64 ? 20 : 0)
      .text(entry.name);
  if (entry.zip64) r.u16(0x0001).u16(16).u64(0).u64(0);
  return put(r.data(), r.size());
}

bool ZipWriter::add_folder(const std::string& name, std::uint32_t unix_mode, std::time_t mtime) {
  Entry entry;
  entry.name = name;
  entry.method = kMethodStore;
  entry.attributes = (unix_mode << 16) | 0x10;  // and the DOS folder bit
  if (!write_local_header(entry, mtime)) return false;
  const Record descriptor = Record().u32(kDescriptorSignature).u32(0).u32(0).u32(0);
  if (!put(descriptor.data(), descriptor.size())) return false;
  entries_.push_back(std::move(entry));
  return true;
}

bool ZipWriter::write_descriptor(const Entry& entry) {
  Record descriptor;
  descriptor.u32(kDescriptorSignature).u32(entry.crc);
  if (entry.zip64) {
    descriptor.u64(entry.compressed).u64(entry.size);
  } else {
    descriptor.u32(static_cast<std::uint32_t>(entry.compressed))
        .u32(static_cast<std::uint32_t>(entry.size));
  }
  return put(descriptor.data(), descriptor.size());
}

ZipWriter::Outcome ZipWriter::add_files(
    const std::vector<File>& files,
    const std::function<void(const std::string& path, int error)>& unopened) {
  if (files.empty()) return {};
  Pipeline pipeline(files, level_);
  auto read_failed = [](const File& file, int error) {
    return Outcome{Added::kReadFailed, file.path, error};
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Pipeline::Head head = pipeline.head(i);
    if (head.open_error != 0) {
      if (unopened) unopened(files[i].path, head.open_error);
      continue;
    }
    Entry entry;
    entry.name = files[i].name;
    entry.method = head.method;
    entry.attributes = head.mode << 16;
    entry.zip64 = head.declared_size >= kZip64Threshold;
    if (!write_local_header(entry, head.mtime)) return {Added::kSinkFailed, {}, 0};
    const std::uint64_t data_start = written_;
    for (;;) {
      Pipeline::Piece piece = pipeline.next(entry.crc, entry.size);
      if (piece.error != 0) return read_failed(files[i], piece.error);
      if (!put(piece.data.data(), piece.data.size())) return {Added::kSinkFailed, {}, 0};
      pipeline.recycle(std::move(piece.data));
      if (piece.last) break;
    }
    entry.compressed = written_ - data_start;
    if (!entry.zip64 && (entry.size >= kMax32 || entry.compressed >= kMax32)) {
      return read_failed(files[i], EFBIG);  // grew past its size while being packed
    }
    if (!write_descriptor(entry)) return {Added::kSinkFailed, {}, 0};
    entries_.push_back(std::move(entry));
  }
  return {};
}

bool ZipWriter::finish() {
  const std::uint64_t directory_start = written_;
  for (const Entry& e : entries_) {
    const bool big_size = e.zip64 || e.size >= kMax32 || e.compressed >= kMax32;
    const bool big_offset = e.offset >= kMax32;
    Record extra;
    if (big_size) extra.u64(e.size).u64(e.compressed);
    if (big_offset) extra.u64(e.offset);
    Record r;
    r.u32(kCentralSignature)
        .u16(kMadeByUnix | (extra.size() ? 45 : 20))
        .u16(extra.size() ? 45 : 20)
        .u16(kFlagDescriptor | kFlagUtf8)
        .u16(e.method)
        .u16(e.time)
        .u16(e.date)
        .u32(e.crc)
        .u32(big_size ? kMax32 : static_cast<std::uint32_t>(e.compressed))
        .u32(big_size ? kMax32 : static_cast<std::uint32_t>(e.size))
        .u16(static_cast<std::uint16_t>(e.name.size()))
        .u16(static_cast<std::uint16_t>(extra.size() ? extra.size() + 4 : 0))
        .u16(0)
        .u16(0)
        .u16(0)
        .u32(e.attributes)
        .u32(big_offset ? kMax32 : static_cast<std::uint32_t>(e.offset))
        .text(e.name);
    if (extra.size()) {
      r.u16(0x0001).u16(static_cast<std::uint16_t>(extra.size()));
      if (!put(r.data(), r.size()) || !put(extra.data(), extra.size())) return false;
    } else if (!put(r.data(), r.size())) {
      return false;
    }
  }
  const std::uint64_t directory_size = written_ - directory_start;
  const std::uint64_t count = entries_.size();
  const bool zip64 = count >= 0xffff || directory_start >= kMax32 || directory_size >= kMax32;
  if (zip64) {
    const std::uint64_t end64 = written_;
    Record r;
    r.u32(kEnd64Signature)
        .u64(44)
        .u16(kMadeByUnix | 45)
        .u16(45)
        .u32(0)
        .u32(0)
        .u64(count)
        .u64(count)
        .u64(directory_size)
        .u64(directory_start)
        .u32(kLocator64Signature)
        .u32(0)
        .u64(end64)
        .u32(1);
    if (!put(r.data(), r.size())) return false;
  }
  Record end;
  end.u32(kEndSignature)
      .u16(0)
      .u16(0)
      .u16(zip64 ? 0xffff : static_cast<std::uint16_t>(count))
      .u16(zip64 ? 0xffff : static_cast<std::uint16_t>(count))
      .u32(zip64 ? kMax32 : static_cast<std::uint32_t>(directory_size))
      .u32(zip64 ? kMax32 : static_cast<std::uint32_t>(directory_start))
      .u16(0);
  return put(end.data(), end.size());
}

}  // namespace brightloom
