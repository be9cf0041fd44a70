#pragma once

#include <zlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/zip_writer.hpp"

namespace brightloom {

class Deflater;

// Worker threads take the files in order and turn each into pieces of entry data; the writer
// takes the pieces of one file after another. Reading, checksums and deflating run in the
// workers, so the writer only writes.
class ZipWriter::Pipeline {
 public:
  Pipeline(const std::vector<File>& files, int level);
  ~Pipeline();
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
  Head head(std::size_t index);
  struct Piece {
    std::vector<unsigned char> data;
    bool last = false;
    int error = 0;  // the read failed: no data, the entry cannot be finished
  };
  // The next piece of the file being written; the last one comes with its CRC and size.
  Piece next(std::uint32_t& crc, std::uint64_t& size);

  // A piece's buffer the writer is done with, for a worker's next read: pieces of a mebibyte
  // come and go by the hundred, and fresh ones would each be mapped and faulted in anew.
  void recycle(std::vector<unsigned char>&& buffer);

 private:
  struct Job {
    bool started = false;
    Head head;
    int read_error = 0;
    std::deque<Piece> pieces;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
  };

  std::vector<unsigned char> buffer(std::size_t size);
  void work();
  // Reads and packs one file into its job's pieces; false once the pipeline stops.
  bool prepare(std::size_t index, Deflater& deflater);
  bool start(Job& job, const Head& head);
  bool fail(Job& job, int error);
  // Queues a piece once the pipeline's memory allows; the file being written may still queue a
  // few pieces beyond it, so the writer always has its next piece coming.
  bool push(Job& job, std::size_t index, std::vector<unsigned char> data, bool last, uLong crc,
            std::uint64_t size);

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

}  // namespace brightloom
