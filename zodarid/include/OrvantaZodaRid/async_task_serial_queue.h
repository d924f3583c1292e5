// A queue that runs asynchronous tasks one after another, in the order they were added.
#pragma once

#include <array>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dispatch/unfair_lock.h"

namespace zodarid {

// Work the serial queue can run. Implementations say how they may be shared between threads.
class TaskQueueable {
 public:
  virtual ~TaskQueueable() = default;
  // Starts the work and calls `completion` exactly once when it is finished, now or later, on
  // any thread. `completion` may be kept.
  virtual void execute(std::function<void()> completion) = 0;
};

// Runs tasks one at a time: a task starts only when the previous one has called its completion,
// in the order the tasks were added. The queue has no thread of its own: a task starts on the
// thread that adds it to an idle queue, or on the thread that calls the previous task's
// completion. Every member is safe from any thread, also from inside a task or a completion.
// Owned through shared_ptr (make()); a task's completion holds the queue weakly, so releasing the
// queue drops the waiting tasks unrun and makes a running task's completion do nothing.
//
// A task that calls its completion before its callable returns starts the next task inside that
// call, and so on for a chain of such tasks up to 32 deep on one thread. Deeper chains do not
// nest further: the next task then starts in the innermost of those completion calls as soon as
// the current task's callable returns, still on that thread and before anything added meanwhile
// (the queue stays running until then), so a chain of any length runs in bounded stack.
class AsyncTaskSerialQueue : public std::enable_shared_from_this<AsyncTaskSerialQueue> {
 public:
  // Called once by a task when it is finished.
  using Completion = std::function<void()>;
  // A task: starts its work and calls the completion it is given when done.
  using Task = std::function<void(Completion)>;
  // An awaitable operation, run on the concurrency runtime's shared pool.
  using Operation = std::function<asio::awaitable<void>()>;

  // An idle, empty queue.
  static std::shared_ptr<AsyncTaskSerialQueue> make();
  virtual ~AsyncTaskSerialQueue() = default;
  AsyncTaskSerialQueue(const AsyncTaskSerialQueue&) = delete;
  AsyncTaskSerialQueue& operator=(const AsyncTaskSerialQueue&) = delete;

  // Adds `task` and, when the queue is idle, starts it on the calling thread before returning.
  // Returns this queue and the task's identifier (a new upper-case UUID text). A task must not
  // throw; an empty `task` finishes as soon as it starts.
  virtual std::pair<AsyncTaskSerialQueue&, std::string> enqueue(Task task);

  // Adds a task that runs `operation` as a new job on the concurrency runtime's shared pool and
  // returns at once; when the operation has returned (or thrown), the completion is called on a
  // pool thread, so the next task starts there. Returns as enqueue(Task).
  std::pair<AsyncTaskSerialQueue&, std::string> enqueue(Operation operation);

  // Adds a task that calls `task->execute(completion)`; the queue holds the object until the
  // task has been started. A null `task` finishes as soon as it starts. Returns as enqueue(Task).
  std::pair<AsyncTaskSerialQueue&, std::string> addTask(std::shared_ptr<TaskQueueable> task);

  // Withdraws the waiting task with identifier `id` (exact text) without running it. Returns
  // false, changing nothing, when no waiting task has it (unknown, already started or finished).
  virtual bool cancel(std::string_view id);

 protected:
  AsyncTaskSerialQueue() = default;

 private:
  // One waiting task. Its identifier is kept as the UUID's 16 bytes, whose upper-case text form
  // is the identifier text (one to one), so waiting tasks hold no text of their own.
  struct TaskWrapper {
    std::array<std::uint8_t, 16> id;
    Task task;
  };

  // Starts the first waiting task on the calling thread if none is running. What comes before it
  // shares its hold of the lock: appending `adding` (when not null) for enqueue(), and with
  // `finishing` marking the running task finished for a completion. The outcome is that of
  // separate holds in which this thread happens to take the next task first.
  void runNext(TaskWrapper* adding = nullptr, bool finishing = false);
  // The completion of a task: marks the queue idle and starts the next task.
  static void complete(const std::weak_ptr<AsyncTaskSerialQueue>& weakQueue);

  std::deque<TaskWrapper> tasks_;  // waiting, oldest first
  bool isRunning_ = false;         // a started task has not yet called its completion
  platform::os_unfair_lock lock_;  // guards tasks_ and isRunning_
};

}  // namespace zodarid
