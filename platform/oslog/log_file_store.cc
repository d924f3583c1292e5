#include "platform/oslog/log_file_store.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/foundation/bundle.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text.h"

namespace platform {

namespace {

// A batch buffer's size, and what the writer gathers before it writes at once rather than
// after kGatherTime.
constexpr std::size_t kBatchBytes = 64 << 10;
constexpr auto kGatherTime = std::chrono::milliseconds(1);
// Queued bytes beyond which callers wait for the disk, and the written buffers kept for reuse.
constexpr std::size_t kQueueLimit = 64 * kBatchBytes;
constexpr std::size_t kSpareBuffers = 17;

// The fixed part of a queued entry; the subsystem, category and message texts follow it.
struct RecordHeader {
  double timestamp;
  std::size_t subsystemSize, categorySize, messageSize;
  OSLogType type;
};

std::size_t recordSize(const OSLogEntry& entry) {
  return sizeof(RecordHeader) + entry.subsystem.size() + entry.category.size() +
         entry.message.size();
}

void appendRecord(std::string& out, const OSLogEntry& entry) {
  const RecordHeader header{entry.timestamp, entry.subsystem.size(), entry.category.size(),
                            entry.message.size(), entry.type};
  out.append(reinterpret_cast<const char*>(&header), sizeof header);
  out += entry.subsystem;
  out += entry.category;
  out += entry.message;
}

// Calls `body` with each entry stored in `records`.
template <typename F>
void forEachRecord(std::string_view records, F&& body) {
  OSLogEntry entry;
  while (records.size() >= sizeof(RecordHeader)) {
    RecordHeader header;
    std::memcpy(&header, records.data(), sizeof header);
    records.remove_prefix(sizeof header);
    entry.timestamp = header.timestamp;
    entry.type = header.type;
    entry.subsystem.assign(records.substr(0, header.subsystemSize));
    records.remove_prefix(header.subsystemSize);
    entry.category.assign(records.substr(0, header.categorySize));
    records.remove_prefix(header.categorySize);
    entry.message.assign(records.substr(0, header.messageSize));
    records.remove_prefix(header.messageSize);
    body(entry);
  }
}

const char* typeName(OSLogType type) {
  switch (type) {
    case OSLogType::fault:
      return "Fault";
    case OSLogType::error:
      return "Error";
    case OSLogType::info:
      return "Info";
    case OSLogType::debug:
      return "Debug";
    case OSLogType::default_:
      return "Default";
  }
  return "Default";
}

// `text` as a JSON string: a log line stays valid JSON whatever bytes a caller logged.
void appendText(std::string& out, std::string_view text) {
  if (isValidUTF8(text)) {
    JSONSerialization::appendQuoted(out, text);
  } else {
    JSONSerialization::appendQuoted(out, repairedUTF8(text));
  }
}

// Never destroyed: the writer thread formats lines until the very end of the process.
const std::string& processName() {
  static const std::string* name = new std::string(programName());
  return *name;
}

// The process id, asked once; a forked child asks again.
std::atomic<pid_t> gPid{0};
[[maybe_unused]] const int kForgetPidInChild = [] {
  return pthread_atfork(nullptr, nullptr, [] { gPid.store(0, std::memory_order_relaxed); });
}();

pid_t processId() {
  pid_t pid = gPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = ::getpid();
    gPid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

template <typename Integer>
void appendInteger(std::string& out, Integer value) {
  char buffer[24];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// Seconds since 1970 to the microsecond, in fixed notation.
void appendTimestamp(std::string& out, double secondsSince1970) {
  const auto micros = std::llround(secondsSince1970 * 1e6);
  long long seconds = micros / 1000000, fraction = micros % 1000000;
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  appendInteger(out, seconds);
  char digits[7] = {'.'};
  for (int i = 6; i > 0; --i, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
  out.append(digits, sizeof digits);
}

// Writes all of `bytes` to `fd`; false when the file refuses them.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

LogFileStore& LogFileStore::shared() {
  // Never destroyed: messages logged during the destruction of other statics still work.
  static LogFileStore* store = [] {
    auto* made = new LogFileStore;
    // A forked child has no writer thread and must not write the parent's queue again: it starts
    // afresh. The lock is held across the fork, so the queue is never copied half changed.
    pthread_atfork([] { shared().mutex_.lock(); }, [] { shared().mutex_.unlock(); },
                   [] { shared().forgetAfterFork(); });
    return made;
  }();
  return *store;
}

void LogFileStore::forgetAfterFork() {
  // Only the forking thread lives on: the writer thread's object is let go without a join, and
  // the wait conditions are made anew, as no thread waits on them here.
  if (thread_.joinable()) new std::thread(std::move(thread_));
  new (&wake_) std::condition_variable;
  new (&written_) std::condition_variable;
  queue_.clear();
  queuedBytes_ = 0;
  generation_ = done_ = 0;
  idle_ = true;
  hurry_ = false;
  started_ = false;
  mutex_.unlock();
}

void LogFileStore::appendLine(std::string& out, const OSLogEntry& entry) {
  out += "{\"timestamp\":";
  appendTimestamp(out, entry.timestamp);
  out += ",\"process\":";
  appendText(out, processName());
  out += ",\"pid\":";
  appendInteger(out, processId());
  out += ",\"subsystem\":";
  appendText(out, entry.subsystem);
  out += ",\"category\":";
  appendText(out, entry.category);
  out += ",\"type\":\"";
  out += typeName(entry.type);
  out += "\",\"message\":";
  appendText(out, entry.message);
  out += "}\n";
}

void LogFileStore::start() {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to be had: callers write their own entries from now on.
    stopped_ = drained_ = true;
    return;
  }
  started_ = true;
  static const bool registered = std::atexit([] { shared().stop(); }) == 0;
  (void)registered;
}

void LogFileStore::append(const std::filesystem::path& path, const OSLogEntry& entry) {
  const std::size_t size = recordSize(entry);
  std::unique_lock lock(mutex_);
  if (!started_ && !stopped_) start();
  written_.wait(lock, [&] { return queuedBytes_ < kQueueLimit || stopped_; });
  if (stopped_) {
    // After exit began: once the writer has finished, the caller writes, so lines keep their
    // order.
    written_.wait(lock, [&] { return drained_; });
    Batch batch{path, {}};
    appendRecord(batch.records, entry);
    std::string buffer;
    write(batch, buffer);
    return;
  }
  if (queue_.empty() || queue_.back().path != path ||
      queue_.back().records.size() + size > queue_.back().records.capacity()) {
    std::string records;
    if (!spares_.empty()) {
      records = std::move(spares_.back());
      spares_.pop_back();
    }
    records.reserve(std::max(kBatchBytes, size));
    queue_.push_back(Batch{path, std::move(records)});
  }
  appendRecord(queue_.back().records, entry);
  queuedBytes_ += size;
  if (idle_) {
    wake_.notify_one();
  } else if (!hurry_ && queuedBytes_ >= kBatchBytes) {
    hurry_ = true;
    wake_.notify_one();
  }
}

void LogFileStore::flush() {
  std::unique_lock lock(mutex_);
  const std::size_t target = generation_ + (queue_.empty() ? 0 : 1);
  if (!queue_.empty() && !hurry_) {
    hurry_ = true;
    wake_.notify_one();
  }
  written_.wait(lock, [&] { return done_ >= target || drained_; });
}

void LogFileStore::run() {
  std::string buffer;  // the writer's own: its memory is used for every write
  std::unique_lock lock(mutex_);
  for (;;) {
    idle_ = true;
    wake_.wait(lock, [&] { return !queue_.empty() || stopped_; });
    idle_ = false;
    if (queue_.empty()) return;  // stopping with nothing left
    wake_.wait_for(lock, kGatherTime, [&] { return hurry_ || stopped_; });
    hurry_ = false;
    std::vector<Batch> batches = std::move(queue_);
    queue_.clear();
    queuedBytes_ = 0;
    ++generation_;
    written_.notify_all();  // room in the queue again
    lock.unlock();
    for (const Batch& batch : batches) write(batch, buffer);
    lock.lock();
    for (Batch& batch : batches) {
      if (spares_.size() >= kSpareBuffers || batch.records.capacity() > kBatchBytes) break;
      batch.records.clear();
      spares_.push_back(std::move(batch.records));
    }
    ++done_;
    written_.notify_all();
  }
}

void LogFileStore::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    drained_ = !started_;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  drained_ = true;
  written_.notify_all();
}

void LogFileStore::write(const Batch& batch, std::string& buffer) {
  std::error_code error;
  std::filesystem::create_directories(batch.path.parent_path(), error);
  // Opened per batch, so a file moved away or deleted is made anew rather than written unseen.
  // Without blocking, and only into a regular file: a FIFO or device put where the file should
  // be would hold the writer (and, once the queue is full, every caller) until someone reads it.
  const int fd =
      ::open(batch.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return;  // the log never reports; these lines are lost
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return;
  }
  buffer.clear();
  bool writable = true;
  forEachRecord(batch.records, [&](const OSLogEntry& entry) {
    appendLine(buffer, entry);
    if (writable && buffer.size() >= kBatchBytes) {
      writable = writeAll(fd, buffer);
      buffer.clear();
    }
  });
  if (writable) writeAll(fd, buffer);
  buffer.clear();
  ::close(fd);
}

}  // namespace platform
