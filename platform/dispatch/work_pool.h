// The shared pool of threads behind the global queue, the serial queues and coroutines.
#pragma once

#include <asio/execution.hpp>
#include <asio/execution_context.hpp>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// A fixed set of threads running work items in the order they were added. A thread that runs out
// of work keeps looking for new work for a short while before it sleeps (one thread at a time
// does so), and adding work wakes a sleeping thread only when no thread is looking: a reply that
// comes back quickly, as most do, is picked up without a wake-up, which on a loaded machine costs
// tens of microseconds. Safe to use from any thread. Its executor meets Asio's executor
// requirements, so strands, timers and coroutines run on it. Work that throws ends there: the
// pool logs why (category "dispatch" of the subsystem "platform") and goes on with the next.
class WorkPool : public asio::execution_context {
 public:
  class executor_type;

  explicit WorkPool(int threads);
  // Stops the threads after the work already added; only for pools that are not the process's.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  executor_type get_executor() noexcept;

  // Adds `work` (any callable, move-only ones included) and returns at once.
  template <typename F>
  void post(F&& work) {
    push(new Item<std::decay_t<F>>(std::forward<F>(work)));
  }

  // Whether the caller is one of this pool's threads.
  bool runningInThisThread() const noexcept;

 private:
  struct Node {
    virtual ~Node() = default;
    virtual void run() = 0;
    Node* next = nullptr;
  };
  template <typename F>
  struct Item final : Node {
    explicit Item(F f) : function(std::move(f)) {}
    void run() override { function(); }
    F function;
  };

  void push(Node* node);
  Node* popLocked();
  // Looks for work without the lock for a while; true when some was added meanwhile.
  bool spinForWork() const;
  void workerLoop();

  std::mutex mutex_;
  std::condition_variable wake_;
  Node* head_ = nullptr;   // guarded by mutex_
  Node* tail_ = nullptr;   // guarded by mutex_
  int spinning_ = 0;       // guarded by mutex_: threads looking for work without sleeping
  int sleeping_ = 0;       // guarded by mutex_: threads waiting on wake_
  bool stopping_ = false;  // guarded by mutex_
  std::atomic<std::size_t> queued_{0};  // items in the list, read without the lock by spinners
  std::vector<std::thread> threads_;
};

// Runs work on a WorkPool; never runs it inside execute(). Cheap to copy; equal when of one pool.
class WorkPool::executor_type {
 public:
  explicit executor_type(WorkPool& pool) noexcept : pool_(&pool) {}

  template <typename F>
  void execute(F&& work) const {
    pool_->post(std::forward<F>(work));
  }
  WorkPool& query(asio::execution::context_t) const noexcept { return *pool_; }
  static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
    return asio::execution::blocking.never;
  }
  // Whether the caller is one of the pool's threads.
  bool running_in_this_thread() const noexcept { return pool_->runningInThisThread(); }

  friend bool operator==(const executor_type& a, const executor_type& b) noexcept {
    return a.pool_ == b.pool_;
  }
  friend bool operator!=(const executor_type& a, const executor_type& b) noexcept {
    return a.pool_ != b.pool_;
  }

 private:
  WorkPool* pool_;
};

inline WorkPool::executor_type WorkPool::get_executor() noexcept { return executor_type(*this); }

}  // namespace platform
