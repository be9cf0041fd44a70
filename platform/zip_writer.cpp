/*
 * Writes a ZIP archive to a sink in one forward pass, never going back. Each entry gets a local
 * header with the data-descriptor flag and zero CRC and sizes, then its data, then a descriptor
 * with the real values. finish then writes the central directory from the Entry records kept in
 * entries_, followed by the end records. written_ counts every byte the sink accepted and gives
 * each entry's offset and the directory's position. Entries appear in the directory only if
 * add_files or add_folder added them before finish.
 */
#include "platform/zip_writer.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "platform/zip_pipeline.hpp"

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
// The high byte of version-made-by names Unix, so readers take the upper half of the external
// attributes as a Unix mode.
constexpr std::uint16_t kMadeByUnix = 3 << 8;
constexpr std::uint32_t kMax32 = 0xffffffff;
// Deflate may grow incompressible data a little; entries near the limit get Zip64 up front.
constexpr std::uint64_t kZip64Threshold = kMax32 - (64u << 20);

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
  // A failed conversion or a year before 1980 gives time 0, year field 0 and month and day fields
  // 1, which is the earliest value the format can hold.
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  // Seconds are halved to fit five bits: 14:30:15 gives (14 << 11) | (30 << 5) | 7 = 29639.
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  // The year counts from 1980 in seven bits, and tm_mon is zero-based, so 1 is added to it.
  date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

}  // namespace

std::uint32_t packed_mode(std::uint32_t st_mode) {
  // Only whether any execute bit is set survives: 0700 and 0711 both become a regular file with
  // 0755, and 0600 becomes 0644.
  return S_IFREG | ((st_mode & 0111) != 0 ? 0755 : 0644);
}

ZipWriter::ZipWriter(ArchiveSink& sink, int level) : sink_(sink), level_(level) {}
ZipWriter::~ZipWriter() = default;

bool ZipWriter::put(const void* data, std::size_t size) {
  // written_ grows only by bytes the sink accepted.
  if (!sink_.write(data, size)) return false;
  written_ += size;
  return true;
}

bool ZipWriter::write_local_header(Entry& entry, std::time_t mtime) {
  dos_time(mtime, entry.time, entry.date);
  // The offset is taken before the header is written, because the central directory points at the
  // header.
  entry.offset = written_;
  Record r;
  // Version 4.5 is needed for Zip64 and 2.0 otherwise. With the descriptor flag set, the CRC and
  // sizes here are zero. A Zip64 entry sets the sizes to the all-ones marker and carries a 20-byte
  // extra field.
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
  // Extra field 0x0001 with 16 bytes holds the uncompressed size and then the compressed size,
  // both left zero here.
  if (entry.zip64) r.u16(0x0001).u16(16).u64(0).u64(0);
  return put(r.data(), r.size());
}

bool ZipWriter::add_folder(const std::string& name, std::uint32_t unix_mode, std::time_t mtime) {
  Entry entry;
  entry.name = name;
  entry.method = kMethodStore;
  // The Unix mode goes in the upper 16 bits of the external attributes.
  entry.attributes = (unix_mode << 16) | 0x10;  // and the DOS folder bit
  if (!write_local_header(entry, mtime)) return false;
  // A folder has no data, so its descriptor carries a zero CRC and zero sizes.
  const Record descriptor = Record().u32(kDescriptorSignature).u32(0).u32(0).u32(0);
  if (!put(descriptor.data(), descriptor.size())) return false;
  entries_.push_back(std::move(entry));
  return true;
}

bool ZipWriter::write_descriptor(const Entry& entry) {
  Record descriptor;
  descriptor.u32(kDescriptorSignature).u32(entry.crc);
  // The descriptor's field widths follow the local header: it has 8-byte sizes exactly when that
  // header had the Zip64 extra.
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
  // An empty list returns before any pipeline or thread is made.
  if (files.empty()) return {};
  Pipeline pipeline(files, level_);
  auto read_failed = [](const File& file, int error) {
    return Outcome{Added::kReadFailed, file.path, error};
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Blocks until file i's head is known, even while workers are still reading later files.
    const Pipeline::Head head = pipeline.head(i);
    if (head.open_error != 0) {
      // A file that could not be opened is reported and left out, and no bytes are written for it.
      if (unopened) unopened(files[i].path, head.open_error);
      continue;
    }
    Entry entry;
    entry.name = files[i].name;
    entry.method = head.method;
    entry.attributes = head.mode << 16;
    // Zip64 is chosen from the size fstat gave, before any data is read, since the local header
    // comes first.
    entry.zip64 = head.declared_size >= kZip64Threshold;
    if (!write_local_header(entry, head.mtime)) return {Added::kSinkFailed, {}, 0};
    const std::uint64_t data_start = written_;
    for (;;) {
      Pipeline::Piece piece = pipeline.next(entry.crc, entry.size);
      // A read error ends the whole call after the entry's header was written, with no descriptor
      // or directory. Returning destroys the pipeline, which stops its workers.
      if (piece.error != 0) return read_failed(files[i], piece.error);
      if (!put(piece.data.data(), piece.data.size())) return {Added::kSinkFailed, {}, 0};
      // The buffer goes back only after the sink has taken it.
      pipeline.recycle(std::move(piece.data));
      if (piece.last) break;
    }
    // The compressed size is everything written since the header, so for a stored entry it equals
    // the size.
    entry.compressed = written_ - data_start;
    // The descriptor's 4-byte fields cannot hold these values, and kMax32 itself is the Zip64
    // marker, hence the >=.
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
    // Sizes go to the extra field when the local header used Zip64 or either value reached kMax32.
    // The offset goes there only when it reached kMax32.
    const bool big_size = e.zip64 || e.size >= kMax32 || e.compressed >= kMax32;
    const bool big_offset = e.offset >= kMax32;
    Record extra;
    // The Zip64 extra order is uncompressed size, compressed size, then offset, each present only
    // when its field holds the marker.
    if (big_size) extra.u64(e.size).u64(e.compressed);
    if (big_offset) extra.u64(e.offset);
    Record r;
    // The three zeros after the extra length are the comment length, the starting disk number and
    // the internal attributes.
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
      // The extra field's own header adds 4 bytes, its id and length, which is why the length
      // field above counted extra.size() + 4.
      r.u16(0x0001).u16(static_cast<std::uint16_t>(extra.size()));
      if (!put(r.data(), r.size()) || !put(extra.data(), extra.size())) return false;
    } else if (!put(r.data(), r.size())) {
      return false;
    }
  }
  const std::uint64_t directory_size = written_ - directory_start;
  const std::uint64_t count = entries_.size();
  // 0xffff is the entry-count marker, so a count that reaches it also needs the Zip64 records.
  const bool zip64 = count >= 0xffff || directory_start >= kMax32 || directory_size >= kMax32;
  if (zip64) {
    // The locator must give the Zip64 end record's own offset, so that offset is taken before the
    // record is written.
    const std::uint64_t end64 = written_;
    Record r;
    // 44 is the record's size after its first 12 bytes, the signature and this field, making 56
    // bytes in all. The locator follows in the same buffer with disk 0, the record's offset and a
    // total of one disk.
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
  // With Zip64, every count, size and offset field holds its marker, which sends readers to the
  // Zip64 record. The two leading zeros are disk numbers and the final one is the comment length.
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
