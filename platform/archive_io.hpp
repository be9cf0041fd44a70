#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brightloom {

// Where an archive is written when it is not a plain file: strictly forward, never read back.
class ArchiveSink {
 public:
  virtual ~ArchiveSink() = default;
  // Called once before the first write; false when the archive cannot be made at all.
  virtual bool begin() = 0;
  virtual bool write(const void* data, std::size_t size) = 0;
  // Why begin or write failed, naming the file concerned.
  virtual std::string failure() const = 0;
  // The file the archive is to replace, if any: packing never takes it in, so that an archive
  // made inside the folder it packs does not carry its previous self.
  virtual std::string replaced_file() const { return {}; }
};

// An archive that is not a plain file, read at any offset.
class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills buf from offset; fewer bytes only at the end. -1 on failure.
  virtual std::int64_t read_at(std::uint64_t offset, void* buf, std::size_t size) = 0;
  // True once a read has failed; the source's owner reports why, the reader stays silent.
  virtual bool failed() const = 0;
  // True when every byte read has been authenticated already: the archive's CRCs add nothing.
  virtual bool authenticated() const { return false; }
};

}  // namespace brightloom
