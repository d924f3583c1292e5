#include "platform/dispatch/work_pool.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/dispatch/spin_wait.h"
#include "platform/logsink/log_sink.h"

namespace platform {

namespace {

// How long an idle thread keeps looking for work before it sleeps: about the round trip of a
// request to a nearby server, so a completion that answers with the next request finds its
// reply's thread still awake.
constexpr auto kSpinTime = std::chrono::microseconds(200);
// Threads looking for work at once; the others sleep.
constexpr int kMaxSpinning = 1;

thread_local const WorkPool* tCurrentPool = nullptr;

// Says why a work item ended with an exception, in the system log, or on stderr when not even the
// log line can be made (out of memory).
void reportEscaped(const char* what) noexcept {
  try {
    logMessage("platform", "dispatch", OSLogType::error,
               std::string("work on the shared pool ended with an exception: ") +
                   (what ? what : "an exception that is not a std::exception"));
  } catch (...) {
    std::fputs("platform: work on the shared pool ended with an exception\n", stderr);
  }
}

}  // namespace

WorkPool::WorkPool(int threads) {
  // The threads start with every signal blocked, so signals go to the program's own threads.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  threads_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { workerLoop(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
  while (Node* node = popLocked()) delete node;
}

bool WorkPool::runningInThisThread() const noexcept { return tCurrentPool == this; }

void WorkPool::push(Node* node) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (tail_) {
      tail_->next = node;
    } else {
      head_ = node;
    }
    tail_ = node;
    queued_.fetch_add(1, std::memory_order_release);
    // A thread that is looking will take it; wake one only when none is.
    wake = spinning_ == 0 && sleeping_ > 0;
  }
  if (wake) wake_.notify_one();
}

WorkPool::Node* WorkPool::popLocked() {
  Node* node = head_;
  if (!node) return nullptr;
  head_ = node->next;
  if (!head_) tail_ = nullptr;
  node->next = nullptr;
  queued_.fetch_sub(1, std::memory_order_relaxed);
  return node;
}

bool WorkPool::spinForWork() const {
  const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
  for (int round = 0;; ++round) {
    if (queued_.load(std::memory_order_acquire) != 0) return true;
    relaxWhileSpinning();
    if ((round & 63) == 63 && std::chrono::steady_clock::now() >= deadline) return false;
  }
}

void WorkPool::workerLoop() {
  tCurrentPool = this;
  pthread_setname_np(pthread_self(), "dispatch-pool");
  std::unique_lock lock(mutex_);
  bool mayLook = true;  // a thread looks once after each item, then sleeps until woken
  for (;;) {
    if (Node* node = popLocked()) {
      // More work and nobody looking for it: wake a sleeper to share it.
      const bool wakeAnother = head_ && spinning_ == 0 && sleeping_ > 0;
      lock.unlock();
      if (wakeAnother) wake_.notify_one();
      // Work that throws ends there, not the process: the pool says why and goes on.
      try {
        node->run();
      } catch (const std::exception& error) {
        reportEscaped(error.what());
      } catch (...) {
        reportEscaped(nullptr);
      }
      delete node;
      lock.lock();
      mayLook = true;
      continue;
    }
    if (stopping_) return;
    if (mayLook && spinning_ < kMaxSpinning) {
      ++spinning_;
      lock.unlock();
      spinForWork();
      lock.lock();
      --spinning_;
      mayLook = false;
      continue;
    }
    ++sleeping_;
    wake_.wait(lock);
    --sleeping_;
    mayLook = true;
  }
}

}  // namespace platform
