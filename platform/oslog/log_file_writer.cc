#include "platform/oslog/log_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// Enough for bursts of thousands of lines; a caller beyond it waits for the disk.
constexpr std::size_t kQueueLimit = 8 << 20;

}  // namespace

LogFileWriter& LogFileWriter::shared() {
  // Never destroyed: messages logged during the destruction of other statics still work.
  static LogFileWriter* writer = new LogFileWriter;
  return *writer;
}

void LogFileWriter::start() {
  started_ = true;
  thread_ = std::thread([this] { run(); });
  std::atexit([] { shared().stop(); });
}

void LogFileWriter::append(const std::filesystem::path& path, std::string_view line) {
  std::unique_lock lock(mutex_);
  if (!started_ && !stopped_) start();
  written_.wait(lock, [&] { return queuedBytes_ < kQueueLimit || stopped_; });
  if (stopped_) {
    // After exit began: once the writer has finished, the caller writes, so lines keep their
    // order.
    written_.wait(lock, [&] { return drained_; });
    writeBatch(Batch{path, std::string(line)});
    return;
  }
  if (!queue_.empty() && queue_.back().path == path) {
    queue_.back().bytes.append(line);
  } else {
    queue_.push_back(Batch{path, std::string(line)});
  }
  queuedBytes_ += line.size();
  if (idle_) wake_.notify_one();
}

void LogFileWriter::flush() {
  std::unique_lock lock(mutex_);
  const std::size_t target = generation_ + (queue_.empty() ? 0 : 1);
  written_.wait(lock, [&] { return done_ >= target || drained_; });
}

void LogFileWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    idle_ = true;
    wake_.wait(lock, [&] { return !queue_.empty() || stopped_; });
    idle_ = false;
    if (queue_.empty()) return;  // stopping with nothing left
    std::vector<Batch> batches = std::move(queue_);
    queue_.clear();
    queuedBytes_ = 0;
    ++generation_;
    lock.unlock();
    for (const Batch& batch : batches) writeBatch(batch);
    lock.lock();
    ++done_;
    written_.notify_all();
  }
}

void LogFileWriter::stop() {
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

void LogFileWriter::writeBatch(const Batch& batch) {
  std::error_code error;
  std::filesystem::create_directories(batch.path.parent_path(), error);
  // Opened per batch, so a file moved away or deleted is made anew rather than written unseen.
  const int fd = ::open(batch.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;  // the log never reports; these lines are lost
  std::string_view rest = batch.bytes;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

}  // namespace platform
