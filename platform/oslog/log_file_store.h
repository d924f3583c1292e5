// The simulator's log store on disk: entries appended to a file as JSON lines by a thread of its
// own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/oslog/os_log.h"

namespace platform {

// Appends log entries to files as JSON lines on a thread of its own, so a message costs its
// caller a copy into a queue buffer rather than formatting and a system call. Queue buffers are
// used again once written, so logging allocates nothing in the steady state. Once an entry
// arrives the writer gathers more for up to a millisecond (or until 64 kB wait), then formats and
// writes them with few calls. Entries of one file keep their order, and each write holds whole
// lines, so lines of several processes appending to the same file never mix. The queue is bounded:
// a caller waits while it is full. At exit the queue is written out; afterwards callers write their
// own entries. A forked child starts with an empty queue and later a writer of its own. Safe from
// any thread.
class LogFileStore {
 public:
  // The process's store.
  static LogFileStore& shared();

  // Queues `entry` for the file at `path`, whose folder is made when missing.
  void append(const std::filesystem::path& path, const OSLogEntry& entry);
  // Returns once every entry queued so far has been written (or found unwritable).
  void flush();

  // Appends the JSON line of `entry` (keys timestamp, process, pid, subsystem, category, type,
  // message; ending in "\n") to `out`. Bytes of the texts that are not UTF-8 are written as
  // U+FFFD, so the line is always valid JSON.
  static void appendLine(std::string& out, const OSLogEntry& entry);

 private:
  // Entries for one file, each stored as a fixed header and its three texts.
  struct Batch {
    std::filesystem::path path;
    std::string records;
  };

  LogFileStore() = default;
  void start();  // with mutex_ held
  void run();
  void stop();
  void forgetAfterFork();  // in a forked child, with mutex_ held since before the fork
  // Formats and writes `batch` through `buffer`.
  static void write(const Batch& batch, std::string& buffer);

  std::mutex mutex_;
  std::condition_variable wake_;     // the writer: entries queued, a hurry, or stopping
  std::condition_variable written_;  // callers: room in the queue, a flush done
  std::vector<Batch> queue_;
  std::vector<std::string> spares_;  // written batches' buffers, for the next ones
  std::size_t queuedBytes_ = 0;      // record bytes waiting, to bound the queue
  std::size_t generation_ = 0;       // queues handed to the writer so far
  std::size_t done_ = 0;             // of those, written
  bool idle_ = true;                 // the writer waits for a first entry
  bool hurry_ = false;               // a flush or a full batch: write without gathering more
  bool started_ = false;
  bool stopped_ = false;  // exit began
  bool drained_ = false;  // and the writer has written everything queued before
  std::thread thread_;
};

}  // namespace platform
