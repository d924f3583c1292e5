/*
 * Tests the dispatch layer: the main queue runs only while the test thread pumps the main run
 * loop, global and serial queues run work on pool threads, and a virtual clock can drive delayed
 * main-queue work. It also covers the work pool's wakeups, exception logging and shutdown, the
 * unfair lock's exclusion and debug owner checks, and asio coroutines moving between the main and
 * global executors. Each wait on another thread has a timeout, so lost work fails the test instead
 * of hanging it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/concurrency.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue_clock.h"
#include "platform/dispatch/unfair_lock.h"
#include "platform/dispatch/work_pool.h"
#include "platform/oslog/os_log.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchQueue;
using platform::RunLoop;

TEST(Dispatch, MainQueueRunsOnTheMainThreadWhenPumped) {
  // Main-queue work runs only when this thread pumps the run loop, so the test body has to be on
  // the main thread.
  ASSERT_TRUE(platform::isMainThread());
  std::atomic<bool> ran{false}, onMain{false};
  DispatchQueue::global().async([&] {
    EXPECT_FALSE(platform::isMainThread());
    DispatchQueue::main().async([&] {
      onMain = platform::isMainThread() && DispatchQueue::main().isCurrent();
      ran = true;
    });
  });
  EXPECT_TRUE(RunLoop::runMainUntil([&] { return ran.load(); }, 5s));
  EXPECT_TRUE(onMain);
}

TEST(Dispatch, SerialQueueRunsItemsInOrderOneAtATime) {
  auto queue = DispatchQueue::makeSerial("test.serial");
  std::vector<int> seen;
  // running counts the items inside the block at once; a maxRunning above 1 would mean two items
  // overlapped.
  std::atomic<int> running{0}, maxRunning{0};
  for (int i = 0; i < 500; ++i) {
    queue->async([&, i] {
      int now = ++running;
      if (now > maxRunning) maxRunning = now;
      seen.push_back(i);
      --running;
    });
  }
  // An empty sync returns only after everything queued before it has run, so seen can then be read
  // from this thread.
  queue->sync([] {});
  ASSERT_EQ(seen.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(maxRunning, 1);
}

TEST(Dispatch, IsCurrentAndSyncOnTheSameQueue) {
  auto queue = DispatchQueue::makeSerial("test.current");
  bool inside = false, nested = false;
  queue->sync([&] {
    inside = queue->isCurrent() && !DispatchQueue::main().isCurrent();
    // A sync onto the queue that is already running the caller has to run the block inline;
    // waiting on itself would deadlock.
    queue->sync([&] { nested = true; });
  });
  EXPECT_TRUE(inside);
  EXPECT_TRUE(nested);
  EXPECT_FALSE(queue->isCurrent());
}

TEST(Dispatch, AsyncAfterWaitsForTheDelay) {
  auto start = std::chrono::steady_clock::now();
  std::atomic<bool> fired{false};
  DispatchQueue::main().asyncAfter(50ms, [&] { fired = true; });
  EXPECT_TRUE(RunLoop::runMainUntil([&] { return fired.load(); }, 5s));
  // start is taken before scheduling, so the measured span has to include the whole 50ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(Dispatch, PoolQueuesRunDelayedWorkOnTheirQueueAfterTheDelay) {
  auto serial = DispatchQueue::makeSerial("test.after");
  // The delayed block has to report isCurrent for the queue it was given, on the global queue and
  // on a serial queue alike.
  for (DispatchQueue* queue : {&DispatchQueue::global(), serial.get()}) {
    SCOPED_TRACE(queue->label());
    const auto start = std::chrono::steady_clock::now();
    std::mutex mutex;
    std::condition_variable fired;
    bool done = false, onQueue = false;
    queue->asyncAfter(30ms, [&] {
      std::lock_guard lock(mutex);
      onQueue = queue->isCurrent();
      done = true;
      fired.notify_one();
    });
    std::unique_lock lock(mutex);
    // The predicate form of wait_for copes with spurious wakeups and with a notify that comes
    // before the wait.
    ASSERT_TRUE(fired.wait_for(lock, 5s, [&] { return done; }));
    EXPECT_TRUE(onQueue);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  }
}

// Work added while one thread looks for work and the others sleep must still reach every thread:
// each item waits until all of them run at once, which only holds when every thread was woken.
TEST(WorkPool, EveryThreadIsWokenWhenWorkPilesUp) {
  constexpr int kThreads = 4;
  platform::WorkPool pool(kThreads);
  for (int round = 0; round < 50; ++round) {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0, left = 0;
    bool allMet = true;
    for (int i = 0; i < kThreads; ++i) {
      pool.post([&] {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        // Each item holds its pool thread until all four have arrived, so a thread left asleep
        // keeps the count below four and the wait times out.
        if (!changed.wait_for(lock, 5s, [&] { return arrived >= kThreads; })) allMet = false;
        ++left;
        changed.notify_all();
      });
    }
    std::unique_lock lock(mutex);
    // The 10s limit is longer than the 5s each item waits, so items that gave up are still counted
    // in left.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return left == kThreads; }))
        << "round " << round << ": only " << arrived << " threads ran";
    EXPECT_TRUE(allMet) << "round " << round;
    // Let the threads go idle again (looking, then asleep) before the next round.
    lock.unlock();
    // Alternating 0ms and 1ms pauses starts some rounds while threads are still looking for work
    // and others after they sleep.
    std::this_thread::sleep_for(round % 2 ? 1ms : 0ms);
  }
}

// Work that throws ends without taking the process down: the pool logs why and goes on, also with
// the work behind it on the same serial queue.
TEST(WorkPool, WorkThatThrowsIsLoggedAndTheRestRuns) {
  std::mutex mutex;
  std::vector<std::string> logged;
  // Log entries can come from any pool thread, so the vector is guarded by the mutex.
  platform::OSLog::setCaptureHook([&](const platform::OSLogEntry& entry) {
    std::lock_guard lock(mutex);
    logged.push_back(entry.message);
  });
  auto serial = DispatchQueue::makeSerial("test.throwing");
  std::atomic<int> after{0};
  DispatchQueue::global().async([] { throw std::bad_alloc(); });
  serial->async([] { throw std::runtime_error("the disk is full"); });
  serial->async([&] { ++after; });
  // A thrown int is no std::exception; the log text expected for it is "not a std::exception".
  platform::globalExecutor().execute([] { throw 42; });
  DispatchQueue::global().asyncAfter(1ms, [] { throw std::length_error("too long"); });
  DispatchQueue::global().asyncAfter(2ms, [&] { ++after; });
  // This sync returns only after the item behind the throwing one has run.
  serial->sync([] {});
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  const auto reasons = [&] {
    std::lock_guard lock(mutex);
    return logged;
  };
  // Polls until both counting items have run and four reasons are logged, or until 10s pass.
  while (std::chrono::steady_clock::now() < deadline && (after < 2 || reasons().size() < 4)) {
    std::this_thread::sleep_for(1ms);
  }
  // The hook is removed before the captured mutex and vector go out of scope.
  platform::OSLog::setCaptureHook(nullptr);
  EXPECT_EQ(after, 2);
  const auto messages = reasons();
  for (const char* reason :
       {"std::bad_alloc", "the disk is full", "not a std::exception", "too long"}) {
    SCOPED_TRACE(reason);
    // Each reason must appear exactly once, so a throw that is logged twice also fails.
    EXPECT_EQ(
        std::count_if(messages.begin(), messages.end(),
                      [&](const std::string& m) { return m.find(reason) != std::string::npos; }),
        1);
  }
}

// Destroying a pool runs what was added before it stops; work from several threads all runs once,
// on the pool's threads.
TEST(WorkPool, RunsAllWorkFromManyThreadsBeforeItStops) {
  std::atomic<int> ran{0}, offPool{0};
  {
    // Leaving this scope destroys the pool, which must first run all 20000 posted items.
    platform::WorkPool pool(3);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
      posters.emplace_back([&] {
        for (int i = 0; i < 5000; ++i) {
          pool.post([&, p = &pool] {
            // offPool counts any item that runs on a thread that is not one of this pool's.
            if (!p->runningInThisThread()) ++offPool;
            ++ran;
          });
        }
      });
    }
    for (auto& poster : posters) poster.join();
    // The test thread itself is not one of the pool's threads.
    EXPECT_FALSE(pool.runningInThisThread());
  }
  EXPECT_EQ(ran, 20000);
  EXPECT_EQ(offPool, 0);
}

TEST(MainQueueClock, VirtualTimeRunsDelayedMainQueueWorkWhenAdvanced) {
  using platform::MainQueueClock;
  // Only main-queue delays follow the virtual clock; the global-queue item below still fires after
  // real time.
  MainQueueClock::setVirtual(true);
  std::vector<std::string> ran;
  DispatchQueue::main().asyncAfter(4s, [&] { ran.push_back("4s"); });
  DispatchQueue::main().asyncAfter(2s, [&] { ran.push_back("2s-a"); });
  DispatchQueue::main().asyncAfter(2s, [&] { ran.push_back("2s-b"); });
  std::atomic<bool> pool{false};
  DispatchQueue::global().asyncAfter(10ms, [&] { pool = true; });  // other queues: real time
  EXPECT_TRUE(RunLoop::runMainUntil([&] { return pool.load(); }, 5s));
  // The three main-queue items are still waiting, because virtual time has not moved.
  EXPECT_EQ(MainQueueClock::pendingCount(), 3u);

  // One millisecond short of 2s leaves both 2s items pending, even after draining.
  MainQueueClock::advance(2s - 1ms);
  RunLoop::drainMain();
  EXPECT_TRUE(ran.empty());
  MainQueueClock::advance(1ms);
  EXPECT_TRUE(ran.empty());  // queued, not run, until the main queue is pumped
  RunLoop::drainMain();
  // The two items due at the same time run in the order they were scheduled.
  EXPECT_EQ(ran, (std::vector<std::string>{"2s-a", "2s-b"}));

  // Work scheduled now counts from the current virtual time; a jump past several runs them in
  // the order of their due times.
  DispatchQueue::main().asyncAfter(1s, [&] { ran.push_back("3s"); });
  // Virtual time is at 2s, so the new item is due at 3s, ahead of the 4s one.
  MainQueueClock::advance(10s);
  RunLoop::drainMain();
  EXPECT_EQ(ran, (std::vector<std::string>{"2s-a", "2s-b", "3s", "4s"}));

  // Switching back hands what still waits to the real clock with the delay it had left.
  DispatchQueue::main().asyncAfter(20ms, [&] { ran.push_back("real"); });
  // The 20ms item moves to the real clock, so no virtual work is left pending.
  MainQueueClock::setVirtual(false);
  EXPECT_EQ(MainQueueClock::pendingCount(), 0u);
  EXPECT_TRUE(RunLoop::runMainUntil([&] { return ran.size() == 5; }, 5s));
  EXPECT_EQ(ran.back(), "real");
}

TEST(UnfairLock, ExcludesOtherThreadsAndIsFreeAfterUnlock) {
  platform::os_unfair_lock lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        platform::os_unfair_lock_lock(&lock);
        ++counter;
        platform::os_unfair_lock_unlock(&lock);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
  // Zero is the word's value once every thread has unlocked.
  EXPECT_EQ(lock.word.load(), 0u);
  ASSERT_TRUE(platform::os_unfair_lock_trylock(&lock));
  bool otherGotIt = true;
  // A trylock from another thread has to fail at once while this thread holds the lock.
  std::thread([&] { otherGotIt = platform::os_unfair_lock_trylock(&lock); }).join();
  EXPECT_FALSE(otherGotIt);
  platform::os_unfair_lock_unlock(&lock);
}

// Without NDEBUG a lock knows its holder: each misuse ends the process at once with a message
// naming it, instead of hanging (a relock) or corrupting the lock (a stranger's unlock).
TEST(UnfairLockDeathTest, MisuseEndsTheProcessWithAMessage) {
#ifdef NDEBUG
  GTEST_SKIP() << "owner checks are built only without NDEBUG";
#else
  // The threadsafe style runs each death case in a fresh run of the test binary, which these cases
  // need because they start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using platform::os_unfair_lock;
  struct Case {
    const char* name;
    void (*misuse)();
    const char* message;
  };
  const Case cases[] = {
      {"relock by the holder",
       [] {
         os_unfair_lock lock;
         platform::os_unfair_lock_lock(&lock);
         platform::os_unfair_lock_lock(&lock);
       },
       "locked again by the thread that holds it \\(a self-deadlock"},
      {"unlock by another thread",
       [] {
         os_unfair_lock lock;
         platform::os_unfair_lock_lock(&lock);
         std::thread([&] { platform::os_unfair_lock_unlock(&lock); }).join();
       },
       "unlocked by a thread that does not hold it"},
      {"unlock while unlocked",
       [] {
         os_unfair_lock lock;
         platform::os_unfair_lock_unlock(&lock);
       },
       "unlocked while not locked"},
      {"owner asserted while unlocked",
       [] {
         os_unfair_lock lock;
         platform::os_unfair_lock_assert_owner(&lock);
       },
       "expected to be held by the calling thread"},
      {"owner asserted while another thread holds it",
       [] {
         os_unfair_lock lock;
         // The thread locks and then ends without unlocking, so the lock stays held by a thread
         // that no longer exists.
         std::thread([&] { platform::os_unfair_lock_lock(&lock); }).join();
         platform::os_unfair_lock_assert_owner(&lock);
       },
       "expected to be held by the calling thread"},
      {"relock under a lock guard",
       [] {
         platform::UnfairMutex mutex;
         std::lock_guard guard(mutex);
         // UnfairMutex goes through the same holder check, so locking it again under its own guard
         // also ends the process.
         mutex.lock();
       },
       "locked again by the thread that holds it"},
      {"not-owner asserted by the holder",
       [] {
         os_unfair_lock lock;
         platform::os_unfair_lock_lock(&lock);
         platform::os_unfair_lock_assert_not_owner(&lock);
       },
       "expected not to be held by the calling thread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_DEATH treats the message as a regular expression, which is why the parenthesis in the
    // first case is escaped.
    EXPECT_DEATH(c.misuse(), c.message);
  }

  // Correct use passes every check.
  os_unfair_lock lock;
  platform::os_unfair_lock_assert_not_owner(&lock);
  platform::os_unfair_lock_lock(&lock);
  platform::os_unfair_lock_assert_owner(&lock);
  // Another thread is not the holder, so assert_not_owner passes there while this thread holds the
  // lock.
  std::thread([&] { platform::os_unfair_lock_assert_not_owner(&lock); }).join();
  platform::os_unfair_lock_unlock(&lock);
  platform::UnfairMutex mutex;
  {
    std::lock_guard guard(mutex);
    mutex.assertHeld();
  }
  // The guard's scope has ended, so the mutex is free and try_lock succeeds.
  EXPECT_TRUE(mutex.try_lock());
  mutex.unlock();
#endif
}

asio::awaitable<bool> onMainThread() { co_return platform::isMainThread(); }

// This coroutine is started on the global executor, so after awaiting its child on the main
// executor it has to be back off the main thread.
asio::awaitable<bool> mainThenPool() {
  // A coroutine resumes on its own executor; work for another one is spawned there and awaited.
  const bool inner =
      co_await asio::co_spawn(platform::mainExecutor(), onMainThread(), asio::use_awaitable);
  co_return inner && !platform::isMainThread();
}

TEST(Concurrency, CoroutinesRunOnTheMainAndGlobalExecutors) {
  std::atomic<int> result{-1};
  // If the coroutine throws, ok is false and 0 is stored; result stays at -1 while it is still
  // running.
  asio::co_spawn(platform::globalExecutor(), mainThenPool(),
                 [&](std::exception_ptr, bool ok) { result = ok ? 1 : 0; });
  // The main run loop has to be pumped because the inner coroutine runs on the main executor.
  EXPECT_TRUE(RunLoop::runMainUntil([&] { return result.load() >= 0; }, 5s));
  EXPECT_EQ(result, 1);
}

}  // namespace
