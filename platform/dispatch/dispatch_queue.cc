/*
 * Implements the three kinds of queue on Asio. The main queue posts to one io_context that runs
 * only while the main thread pumps RunLoop. The global queue posts to a shared WorkPool. Serial
 * queues wrap the pool's executor in a strand. All of them share the one Executors object created
 * on first use. Delayed work waits on a steady_timer, and main-queue delays first go through
 * MainQueueClock. sync() is built on each queue's async() and isCurrent().
 */
#include "platform/dispatch/dispatch_queue.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dispatch/concurrency.h"
#include "platform/dispatch/main_queue_clock.h"
#include "platform/dispatch/work_pool.h"

namespace platform {

namespace {

// Captured during static initialization, so the main thread is whichever thread runs this file's
// initializers.
const std::thread::id gMainThread = std::this_thread::get_id();

// Process-wide executors. Deliberately never destroyed: worker threads may still run while
// static objects are torn down at exit.
struct Executors {
  asio::io_context mainContext;
  // The work guard keeps the context from stopping when it has no work, so run_one() blocks for
  // the next item instead of returning at once.
  asio::executor_work_guard<asio::io_context::executor_type> mainGuard{mainContext.get_executor()};
  WorkPool pool{4};
  // Set by stopMain() and checked by runMain() between items.
  std::atomic<bool> stopRequested{false};
};

Executors& executors() {
  static Executors* instance = new Executors;
  return *instance;
}

template <typename Executor>
void scheduleAfter(Executor executor, std::chrono::steady_clock::duration delay, Work work) {
  // The timer lives in a shared_ptr captured by its own handler, so it survives until the handler
  // runs. The error code is ignored, so the work runs even if the wait ends early.
  auto timer = std::make_shared<asio::steady_timer>(executor, delay);
  timer->async_wait([timer, work = std::move(work)](const std::error_code&) { work(); });
}

class MainQueue final : public DispatchQueue {
 public:
  MainQueue() : DispatchQueue("com.apple.main-thread") {}
  void async(Work work) override { asio::post(executors().mainContext, std::move(work)); }
  void asyncAfter(std::chrono::steady_clock::duration delay, Work work) override {
    // In virtual time the clock takes `work` and returns true. Otherwise `work` is untouched and
    // goes on a real timer.
    if (MainQueueClock::scheduleIfVirtual(delay, work)) return;
    scheduleAfter(executors().mainContext.get_executor(), delay, std::move(work));
  }
  bool isCurrent() const override { return isMainThread(); }
};

class GlobalQueue final : public DispatchQueue {
 public:
  GlobalQueue() : DispatchQueue("com.apple.root.default-qos") {}
  void async(Work work) override {
    // The Inside guard raises a thread-local depth for the duration of the item, so isCurrent() is
    // true only on the thread running it.
    executors().pool.post([work = std::move(work)] {
      struct Inside {
        Inside() { depth_++; }
        ~Inside() { depth_--; }  // also when the work throws
      } inside;
      work();
    });
  }
  void asyncAfter(std::chrono::steady_clock::duration delay, Work work) override {
    // The timer waits on the pool, then hands the work to async() so it runs inside the depth
    // guard. It captures `this`, which is the never-deleted global queue.
    scheduleAfter(executors().pool.get_executor(), delay,
                  [this, work = std::move(work)]() mutable { async(std::move(work)); });
  }
  bool isCurrent() const override { return depth_ > 0; }

 private:
  static thread_local int depth_;
};
thread_local int GlobalQueue::depth_ = 0;

class SerialQueue final : public DispatchQueue {
 public:
  explicit SerialQueue(std::string label)
      : DispatchQueue(std::move(label)),
        strand_(asio::make_strand(executors().pool.get_executor())) {}
  // The strand runs its items one at a time, in the order they were posted.
  void async(Work work) override { asio::post(strand_, std::move(work)); }
  void asyncAfter(std::chrono::steady_clock::duration delay, Work work) override {
    // The timer's handler goes through the strand, so delayed work never overlaps the queue's
    // other items.
    scheduleAfter(strand_, delay, std::move(work));
  }
  bool isCurrent() const override { return strand_.running_in_this_thread(); }

 private:
  asio::strand<WorkPool::executor_type> strand_;
};

}  // namespace

bool isMainThread() { return std::this_thread::get_id() == gMainThread; }

asio::io_context::executor_type mainExecutor() { return executors().mainContext.get_executor(); }

WorkPool::executor_type globalExecutor() { return executors().pool.get_executor(); }

DispatchQueue& DispatchQueue::main() {
  static MainQueue* queue = new MainQueue;
  return *queue;
}

DispatchQueue& DispatchQueue::global() {
  static GlobalQueue* queue = new GlobalQueue;
  return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(std::string label) {
  return std::make_shared<SerialQueue>(std::move(label));
}

void DispatchQueue::sync(const Work& work) {
  // Running inline avoids waiting on an item that could not start until the caller's own item
  // finishes. On the global queue this applies inside any global item.
  if (isCurrent()) {
    work();
    return;
  }
  // These locals are captured by reference, which holds because this frame waits for `finished`.
  // The flag covers spurious wakeups and a notify that comes before the wait. Notifying under the
  // lock keeps the waiter from returning and destroying the condition variable while notify_one()
  // is still running.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  async([&] {
    work();
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_one();
  });
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return finished; });
}

void RunLoop::runMain() {
  auto& ex = executors();
  // Resets the flag so a stopMain() from an earlier run does not end this run at once.
  ex.stopRequested = false;
  while (!ex.stopRequested) {
    ex.mainContext.run_one();
    // Restarts a context that was stopped, so the next run_one() call runs items again.
    if (ex.mainContext.stopped()) ex.mainContext.restart();
  }
}

void RunLoop::stopMain() {
  auto& ex = executors();
  ex.stopRequested = true;
  // An empty item wakes a run_one() that is blocked with no work, so the loop re-checks the flag.
  asio::post(ex.mainContext, [] {});  // wake run_one()
}

bool RunLoop::runMainUntil(const std::function<bool()>& predicate,
                           std::chrono::milliseconds timeout) {
  auto& ex = executors();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    const auto now = std::chrono::steady_clock::now();
    // Asks once more, so a predicate that became true right at the deadline still counts.
    if (now >= deadline) return predicate();
    // Short slices so a predicate that other threads satisfy is seen promptly.
    const auto slice =
        std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5));
    // Runs at most one item, waiting no longer than the slice.
    ex.mainContext.run_one_for(slice);
    if (ex.mainContext.stopped()) ex.mainContext.restart();
  }
  return true;
}

void RunLoop::drainMain() {
  auto& ex = executors();
  // Runs the items that are ready without blocking.
  ex.mainContext.poll();
  if (ex.mainContext.stopped()) ex.mainContext.restart();
}

}  // namespace platform
