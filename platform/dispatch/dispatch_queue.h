// Dispatch queues: the main queue, the global concurrent queue and serial queues.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform {

using Work = std::function<void()>;

// Whether the caller runs on the process's main thread (the thread that loaded the platform).
bool isMainThread();

// A queue of work items. The main queue runs on the main thread while it pumps the run loop;
// the global queue runs items concurrently on a shared pool; a serial queue runs its items one at
// a time, in order, on the pool. All operations are safe from any thread; queues are compared by
// identity. Serial queues are shared-owned, so a holder of one may keep it alive with
// shared_from_this(); the main and global queues live for the whole process.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  // The one main queue.
  static DispatchQueue& main();
  // The one global concurrent queue.
  static DispatchQueue& global();
  // A new serial queue.
  static std::shared_ptr<DispatchQueue> makeSerial(std::string label);

  virtual ~DispatchQueue() = default;
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  // Schedules `work` and returns at once.
  virtual void async(Work work) = 0;
  // Schedules `work` to run once `delay` has passed (for the main queue, as MainQueueClock
  // measures it: the real clock unless a test switched to virtual time).
  virtual void asyncAfter(std::chrono::steady_clock::duration delay, Work work) = 0;
  // Runs `work` on the queue and waits for it. Runs it inline when the caller is already on
  // this queue (where the phone would deadlock).
  void sync(const Work& work);
  // Whether the caller is running an item of this queue.
  virtual bool isCurrent() const = 0;

  const std::string& label() const { return label_; }

 protected:
  explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

 private:
  std::string label_;
};

// Pumps the main queue on the main thread.
struct RunLoop {
  // Runs main-queue items until stopMain() is called.
  static void runMain();
  // Makes runMain() return after the item it is running.
  static void stopMain();
  // Runs main-queue items until `predicate` holds or `timeout` passes; returns the predicate's
  // last answer. Must be called on the main thread.
  static bool runMainUntil(const std::function<bool()>& predicate,
                           std::chrono::milliseconds timeout);
  // Runs the main-queue items that are ready now, then returns.
  static void drainMain();
};

}  // namespace platform
