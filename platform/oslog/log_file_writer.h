// The simulator's log store on disk: lines appended to a file by a writer thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

// Appends whole lines to files on a thread of its own, so a message costs its caller a copy
// rather than a system call; lines queued back to back go out with one write. Lines of one file
// keep their order, and each write holds whole lines, so lines of several processes appending to
// the same file never mix. The queue is bounded: a caller waits while it is full. At exit the
// queue is written out; afterwards lines are written by their callers. Safe from any thread.
class LogFileWriter {
 public:
  // The process's writer.
  static LogFileWriter& shared();

  // Queues `line` (ending in "\n") for the file at `path`, whose folder is made when missing.
  void append(const std::filesystem::path& path, std::string_view line);
  // Returns once every line queued so far has been written (or found unwritable).
  void flush();

 private:
  struct Batch {
    std::filesystem::path path;
    std::string bytes;
  };

  LogFileWriter() = default;
  void start();  // with mutex_ held
  void run();
  void stop();
  static void writeBatch(const Batch& batch);

  std::mutex mutex_;
  std::condition_variable wake_;     // the writer: lines queued or stopping
  std::condition_variable written_;  // callers: room in the queue, a flush done
  std::vector<Batch> queue_;
  std::size_t queuedBytes_ = 0;
  std::size_t generation_ = 0;  // batches handed to the writer so far
  std::size_t done_ = 0;        // of those, written
  bool idle_ = true;
  bool started_ = false;
  bool stopped_ = false;  // exit began
  bool drained_ = false;  // and the writer has written everything queued before
  std::thread thread_;
};

}  // namespace platform
