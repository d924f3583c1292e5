#include "OrvantaZodaRid/async_task_serial_queue.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <optional>

#include "platform/dispatch/concurrency.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/uuid.h"
#include "platform/oslog/os_log.h"

namespace zodarid {

namespace {

// How deep completions of one queue nest on one thread. Up to this depth a completion called
// while its task's callable runs starts the next task inside that call; beyond it the start is
// left to the innermost completion call, which makes it as soon as the current callable returns,
// so a chain of any length needs no more stack than this depth.
constexpr int kMaxNestedCompletions = 32;

// A completion call on this thread that is starting tasks of `queue`.
struct DrainFrame {
  const AsyncTaskSerialQueue* queue;
  int depth;         // 1 for the outermost completion call of this queue on this thread
  bool nextPending;  // a deeper completion left the start of the next task to this call
  DrainFrame* outer;
};
thread_local DrainFrame* tDrainFrames = nullptr;

DrainFrame* innermostFrameFor(const AsyncTaskSerialQueue* queue) {
  for (DrainFrame* frame = tDrainFrames; frame; frame = frame->outer) {
    if (frame->queue == queue) return frame;
  }
  return nullptr;
}

// The bytes of an identifier in the upper-case text form uuidString() makes; nothing for any other
// text (lower case included), which therefore names no task.
std::optional<std::array<std::uint8_t, 16>> identifierBytes(std::string_view text) {
  const auto identifier = platform::UUID::fromString(text);
  if (!identifier || identifier->uuidString() != text) return std::nullopt;
  return identifier->bytes();
}

class LockGuard {
 public:
  explicit LockGuard(platform::os_unfair_lock& lock) : lock_(lock) {
    platform::os_unfair_lock_lock(&lock_);
  }
  ~LockGuard() { platform::os_unfair_lock_unlock(&lock_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  platform::os_unfair_lock& lock_;
};

// The job of an awaitable task: awaits the operation, then completes on the shared pool.
asio::awaitable<void> runOperation(AsyncTaskSerialQueue::Operation operation,
                                   AsyncTaskSerialQueue::Completion completion) {
  bool threw = false;
  try {
    co_await operation();
  } catch (...) {
    threw = true;
  }
  if (threw) {
    // The operation has ended all the same; the queue goes on with the next task.
    platform::OSLog(platform::Bundle::main().bundleIdentifier(), "AsyncTaskSerialQueue")
        .log(platform::OSLogType::error, "an awaitable task ended with an exception");
  }
  auto pool = platform::globalExecutor();
  if (!pool.running_in_this_thread()) co_await asio::post(pool, asio::use_awaitable);
  completion();
}

}  // namespace

std::shared_ptr<AsyncTaskSerialQueue> AsyncTaskSerialQueue::make() {
  return std::shared_ptr<AsyncTaskSerialQueue>(new AsyncTaskSerialQueue);
}

std::pair<AsyncTaskSerialQueue&, std::string> AsyncTaskSerialQueue::enqueue(Task task) {
  // Made before the lock is taken: the identifier does not depend on the queue's state, and the
  // lock stays short.
  const platform::UUID id;
  TaskWrapper adding{id.bytes(), std::move(task)};
  runNext(&adding);
  return {*this, id.uuidString()};
}

std::pair<AsyncTaskSerialQueue&, std::string> AsyncTaskSerialQueue::enqueue(Operation operation) {
  return AsyncTaskSerialQueue::enqueue(
      Task([operation = std::move(operation)](Completion completion) mutable {
        if (!operation) {
          completion();
          return;
        }
        asio::co_spawn(platform::globalExecutor(),
                       runOperation(std::move(operation), std::move(completion)), asio::detached);
      }));
}

std::pair<AsyncTaskSerialQueue&, std::string> AsyncTaskSerialQueue::addTask(
    std::shared_ptr<TaskQueueable> task) {
  return AsyncTaskSerialQueue::enqueue(Task([task = std::move(task)](Completion completion) {
    if (task) {
      task->execute(std::move(completion));
    } else {
      completion();
    }
  }));
}

bool AsyncTaskSerialQueue::cancel(std::string_view id) {
  const auto bytes = identifierBytes(id);
  if (!bytes) return false;
  TaskWrapper removed;
  {
    LockGuard guard(lock_);
    auto found = std::find_if(tasks_.begin(), tasks_.end(),
                              [&](const TaskWrapper& wrapper) { return wrapper.id == *bytes; });
    if (found == tasks_.end()) return false;
    removed = std::move(*found);
    tasks_.erase(found);
  }
  // `removed` is dropped here, after the lock: its callable's captures may call back in.
  return true;
}

void AsyncTaskSerialQueue::runNext(TaskWrapper* adding, bool finishing) {
  TaskWrapper next;
  {
    LockGuard guard(lock_);
    if (adding) tasks_.push_back(std::move(*adding));
    if (finishing) isRunning_ = false;
    if (isRunning_ || tasks_.empty()) return;
    next = std::move(tasks_.front());
    tasks_.pop_front();
    isRunning_ = true;
  }
  Completion completion = [weakQueue = weak_from_this()] { complete(weakQueue); };
  if (next.task) {
    next.task(std::move(completion));
  } else {
    completion();
  }
}

void AsyncTaskSerialQueue::complete(const std::weak_ptr<AsyncTaskSerialQueue>& weakQueue) {
  const std::shared_ptr<AsyncTaskSerialQueue> queue = weakQueue.lock();
  if (!queue) return;
  DrainFrame* inner = innermostFrameFor(queue.get());
  if (inner && inner->depth >= kMaxNestedCompletions) {
    // Too deep to nest: the innermost completion call starts the next task once the task that
    // called us returns. The queue stays marked running until then, so a task added meanwhile,
    // from any thread, waits for that start instead of slipping in ahead of it.
    inner->nextPending = true;
    return;
  }
  DrainFrame frame{queue.get(), inner ? inner->depth + 1 : 1, false, tDrainFrames};
  tDrainFrames = &frame;
  struct Pop {
    DrainFrame& frame;
    AsyncTaskSerialQueue& queue;
    ~Pop() {
      tDrainFrames = frame.outer;
      // Left by a task that threw after completing: the queue goes idle, and the next enqueue
      // starts the waiting tasks.
      if (frame.nextPending) {
        LockGuard guard(queue.lock_);
        queue.isRunning_ = false;
      }
    }
  } pop{frame, *queue};
  queue->runNext(nullptr, true);
  while (frame.nextPending) {
    frame.nextPending = false;
    queue->runNext(nullptr, true);
  }
}

}  // namespace zodarid
