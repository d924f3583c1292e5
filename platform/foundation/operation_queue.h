// Operation queues: where a notification observer's block runs.
#pragma once

#include "platform/dispatch/dispatch_queue.h"

namespace platform {

// A queue that runs blocks (operations). Only the main operation queue is offered: it runs its
// operations on the main queue, in the order they were added. Safe from any thread.
class OperationQueue {
 public:
  // The main operation queue.
  static OperationQueue& main();

  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  // Adds `block`; it runs later, after the operations added before it.
  void addOperation(Work block) { queue_.async(std::move(block)); }
  // Whether the caller is running on this queue's thread.
  bool isCurrent() const { return queue_.isCurrent(); }

 private:
  explicit OperationQueue(DispatchQueue& queue) : queue_(queue) {}
  DispatchQueue& queue_;
};

}  // namespace platform
