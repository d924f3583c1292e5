#include "OrvantaZodaRid/async_task_serial_queue.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/concurrency.h"

namespace {

using namespace std::chrono_literals;
using zodarid::AsyncTaskSerialQueue;
using Completion = AsyncTaskSerialQueue::Completion;

// A task that keeps its completion for the test to call later.
struct HeldTask {
  Completion completion;
  bool started = false;
  AsyncTaskSerialQueue::Task task() {
    return [this](Completion done) {
      started = true;
      completion = std::move(done);
    };
  }
};

TEST(AsyncTaskSerialQueue, IdleQueueStartsTheTaskOnTheCallersThreadBeforeReturning) {
  auto queue = AsyncTaskSerialQueue::make();
  bool started = false;
  std::thread::id thread;
  auto [self, id] = queue->enqueue([&](Completion completion) {
    started = true;
    thread = std::this_thread::get_id();
    completion();
  });
  EXPECT_TRUE(started);
  EXPECT_EQ(thread, std::this_thread::get_id());
  EXPECT_EQ(&self, queue.get());
  const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  EXPECT_TRUE(std::regex_match(id, uuid)) << id;
  EXPECT_NE(queue->enqueue([](Completion completion) { completion(); }).second, id);
}

TEST(AsyncTaskSerialQueue, NextTaskStartsOnTheCompletingThreadBeforeTheCompletionReturns) {
  auto queue = AsyncTaskSerialQueue::make();
  HeldTask first;
  queue->enqueue(first.task());
  std::atomic<bool> secondStarted{false};
  std::thread::id secondThread;
  queue->enqueue([&](Completion completion) {
    secondStarted = true;
    secondThread = std::this_thread::get_id();
    completion();
  });
  EXPECT_FALSE(secondStarted);  // waits for the first

  std::thread::id completingThread;
  bool startedBeforeReturn = false;
  std::thread([&] {
    completingThread = std::this_thread::get_id();
    first.completion();
    startedBeforeReturn = secondStarted;
  }).join();
  EXPECT_TRUE(startedBeforeReturn);
  EXPECT_EQ(secondThread, completingThread);
}

// A task that completes before its callable returns starts the next one inside that call.
TEST(AsyncTaskSerialQueue, ImmediateCompletionStartsTheNextTaskInsideIt) {
  auto queue = AsyncTaskSerialQueue::make();
  std::vector<std::string> order;
  queue->enqueue([&](Completion completion) {
    order.push_back("A starts");
    // The lock is free while a task runs: the task may use its own queue.
    const std::string id = queue
                               ->enqueue([&](Completion done) {
                                 order.push_back("B starts");
                                 done();
                               })
                               .second;
    auto unwanted = queue->enqueue([&](Completion) { order.push_back("C starts"); }).second;
    EXPECT_TRUE(queue->cancel(unwanted));
    EXPECT_FALSE(queue->cancel(id + "x"));
    completion();
    order.push_back("A's completion returned");
  });
  EXPECT_EQ(order, (std::vector<std::string>{"A starts", "B starts", "A's completion returned"}));
}

// A task started from a completion that itself completes before returning: its next task still
// starts inside that completion call, so by the time the call returns it can no longer be
// withdrawn.
TEST(AsyncTaskSerialQueue, NestedImmediateCompletionStartsTheNextTaskBeforeItReturns) {
  auto queue = AsyncTaskSerialQueue::make();
  std::vector<std::string> order;
  HeldTask blocker;
  queue->enqueue(blocker.task());
  std::string idB;
  queue->enqueue([&](Completion completion) {
    order.push_back("A starts");
    completion();
    order.push_back(std::string("cancel(B) after A's completion: ") +
                    (queue->cancel(idB) ? "true" : "false"));
  });
  idB = queue
            ->enqueue([&](Completion completion) {
              order.push_back("B starts");
              completion();
            })
            .second;
  blocker.completion();
  EXPECT_EQ(order, (std::vector<std::string>{"A starts", "B starts",
                                             "cancel(B) after A's completion: false"}));

  // A short chain of such tasks nests: each starts inside its predecessor's completion call.
  order.clear();
  queue->enqueue(blocker.task());
  constexpr int kChain = 8;
  for (int i = 0; i < kChain; ++i) {
    queue->enqueue([&order, i](Completion completion) {
      order.push_back("start " + std::to_string(i));
      completion();
      order.push_back("returned " + std::to_string(i));
    });
  }
  blocker.completion();
  std::vector<std::string> nested;
  for (int i = 0; i < kChain; ++i) nested.push_back("start " + std::to_string(i));
  for (int i = kChain - 1; i >= 0; --i) nested.push_back("returned " + std::to_string(i));
  EXPECT_EQ(order, nested);
}

// However long a chain of immediate completions grows, the next task starts on the thread that
// completed the previous one: a task added from another thread meanwhile waits its turn.
TEST(AsyncTaskSerialQueue, LongChainsStartEveryTaskOnTheCompletingThread) {
  constexpr int kTasks = 10'000;
  auto queue = AsyncTaskSerialQueue::make();
  HeldTask blocker;
  queue->enqueue(blocker.task());
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  const auto record = [&](int index) {
    ran.push_back(index);
    threads.push_back(std::this_thread::get_id());
  };
  for (int i = 0; i < kTasks; ++i) {
    queue->enqueue([&, i](Completion completion) {
      record(i);
      completion();
      if (i == kTasks / 2) {
        // Deep in the chain, another thread adds a task right after this completion returned:
        // it must not start there, ahead of or beside the waiting ones.
        std::thread([&] {
          queue->enqueue([&](Completion done) {
            record(-1);
            done();
          });
        }).join();
      }
    });
  }
  blocker.completion();
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kTasks + 1));
  for (const auto& thread : threads) ASSERT_EQ(thread, std::this_thread::get_id());
  std::vector<int> expected;
  for (int i = 0; i < kTasks; ++i) expected.push_back(i);
  expected.push_back(-1);
  EXPECT_EQ(ran, expected);
}

// 100,000 tasks that each complete before returning run in order, in constant stack.
TEST(AsyncTaskSerialQueue, LongChainsOfImmediateCompletionsDoNotDeepenTheStack) {
  constexpr int kTasks = 100'000;
  auto queue = AsyncTaskSerialQueue::make();

  // Tasks waiting behind a held one, released by one completion call.
  HeldTask blocker;
  queue->enqueue(blocker.task());
  std::vector<int> ran;
  ran.reserve(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    queue->enqueue([&ran, i](Completion completion) {
      ran.push_back(i);
      completion();
    });
  }
  blocker.completion();
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kTasks));
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(ran[i], i);

  // Each task adds the next one and then completes.
  int count = 0;
  std::function<void(Completion)> step = [&](Completion completion) {
    if (++count < kTasks) queue->enqueue(step);
    completion();
  };
  queue->enqueue(step);
  EXPECT_EQ(count, kTasks);
}

TEST(AsyncTaskSerialQueue, CancelWithdrawsOnlyWaitingTasks) {
  auto queue = AsyncTaskSerialQueue::make();
  std::vector<std::string> ran;
  const auto record = [&](std::string name) {
    return [&ran, name](Completion completion) {
      ran.push_back(name);
      completion();
    };
  };
  const std::string finished = queue->enqueue(record("done")).second;
  HeldTask running;
  const std::string runningId = queue->enqueue(running.task()).second;
  const std::string a = queue->enqueue(record("A")).second;
  const std::string b = queue->enqueue(record("B")).second;
  const std::string c = queue->enqueue(record("C")).second;

  struct Case {
    const char* name;
    std::string id;
    bool removed;
  };
  for (const Case& step :
       std::vector<Case>{{"waiting B", b, true},
                         {"B again", b, false},
                         {"the running task", runningId, false},
                         {"a finished task", finished, false},
                         {"unknown", "00000000-0000-4000-8000-000000000000", false},
                         {"lower-case text of A", "", false}}) {
    SCOPED_TRACE(step.name);
    std::string id = step.id;
    if (id.empty()) {
      id = a;
      for (char& ch : id) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    EXPECT_EQ(queue->cancel(id), step.removed);
  }
  running.completion();
  EXPECT_EQ(ran, (std::vector<std::string>{"done", "A", "C"}));
}

// Releasing the queue drops its waiting tasks unrun; the running task's completion does nothing.
TEST(AsyncTaskSerialQueue, ReleasedQueueDropsWaitingTasks) {
  auto queue = AsyncTaskSerialQueue::make();
  HeldTask running;
  queue->enqueue(running.task());
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> held = token;
  bool waitingRan = false;
  queue->enqueue([token, &waitingRan](Completion completion) {
    waitingRan = true;
    completion();
  });
  token.reset();
  EXPECT_FALSE(held.expired());
  std::weak_ptr<AsyncTaskSerialQueue> weakQueue = queue;
  queue.reset();
  EXPECT_TRUE(weakQueue.expired());  // the running task's completion does not keep it
  EXPECT_TRUE(held.expired());
  running.completion();
  EXPECT_FALSE(waitingRan);
}

struct ObjectTask final : zodarid::TaskQueueable {
  explicit ObjectTask(std::vector<std::string>* log, std::string name)
      : log_(log), name_(std::move(name)) {}
  void execute(std::function<void()> completion) override {
    log_->push_back(name_);
    completion();
  }
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(AsyncTaskSerialQueue, ObjectTasksAreHeldUntilTheyRun) {
  auto queue = AsyncTaskSerialQueue::make();
  std::vector<std::string> log;
  HeldTask blocker;
  queue->enqueue(blocker.task());
  auto object = std::make_shared<ObjectTask>(&log, "object");
  std::weak_ptr<ObjectTask> weakObject = object;
  queue->addTask(std::move(object));
  queue->addTask(nullptr);  // finishes at once
  queue->enqueue([&](Completion completion) {
    log.push_back("callable");
    completion();
  });
  EXPECT_FALSE(weakObject.expired());
  blocker.completion();
  EXPECT_EQ(log, (std::vector<std::string>{"object", "callable"}));
  EXPECT_TRUE(weakObject.expired());
}

// An awaitable task runs on the shared pool; the next task starts after it returned, on the pool.
TEST(AsyncTaskSerialQueue, AwaitableTasksContinueOnTheSharedPool) {
  auto queue = AsyncTaskSerialQueue::make();
  std::atomic<bool> release{false}, operationReturned{false};
  std::atomic<bool> onPool{false}, nextSawReturn{false}, done{false};
  queue->enqueue(AsyncTaskSerialQueue::Operation([&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!release) {
      timer.expires_after(1ms);
      co_await timer.async_wait(asio::use_awaitable);
    }
    operationReturned = true;
  }));
  // An operation that throws still lets the queue go on.
  queue->enqueue(AsyncTaskSerialQueue::Operation([]() -> asio::awaitable<void> {
    throw std::runtime_error("operation failed");
    co_return;
  }));
  queue->enqueue([&](Completion completion) {
    nextSawReturn = operationReturned.load();
    onPool = platform::globalExecutor().running_in_this_thread();
    done = true;
    completion();
  });
  // enqueue() returned while the operation still runs.
  EXPECT_FALSE(operationReturned);
  release = true;
  for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(done);
  EXPECT_TRUE(nextSawReturn);
  EXPECT_TRUE(onPool);
}

// Many threads enqueue while tasks complete inline or on other threads: each producer's tasks run
// in its order, all run, and never two at once.
TEST(AsyncTaskSerialQueue, ManyThreadsKeepOrderAndOneTaskAtATime) {
  constexpr int kProducers = 8;
  constexpr int kTasksEach = 4000;
  constexpr int kCompleters = 3;
  auto queue = AsyncTaskSerialQueue::make();

  // Completer threads call the completions handed to them.
  struct Inbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Completion> completions;
    bool closing = false;
  };
  std::vector<Inbox> inboxes(kCompleters);
  std::vector<std::thread> completers;
  for (auto& inbox : inboxes) {
    completers.emplace_back([&inbox] {
      while (true) {
        Completion next;
        {
          std::unique_lock lock(inbox.mutex);
          inbox.wake.wait(lock, [&] { return inbox.closing || !inbox.completions.empty(); });
          if (inbox.completions.empty()) return;
          next = std::move(inbox.completions.front());
          inbox.completions.pop_front();
        }
        next();
      }
    });
  }

  // Only one task runs at a time, so these plain values need no lock of their own: the queue's
  // hand-over from one task to the next must order them (ThreadSanitizer checks it).
  std::vector<int> lastSeen(kProducers, -1);
  bool outOfOrder = false;
  int completed = 0;
  std::atomic<int> running{0}, overlaps{0};
  std::mutex doneMutex;
  std::condition_variable allDone;
  bool finished = false;

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      std::minstd_rand random(static_cast<unsigned>(p + 1));
      for (int i = 0; i < kTasksEach; ++i) {
        const unsigned how = random() % 3;  // 0: inline, else on a completer
        const unsigned where = random() % kCompleters;
        queue->enqueue([&, p, i, how, where](Completion completion) {
          if (running.fetch_add(1) != 0) overlaps++;
          if (lastSeen[p] >= i) outOfOrder = true;
          lastSeen[p] = i;
          const bool last = ++completed == kProducers * kTasksEach;
          running.fetch_sub(1);
          if (last) {
            std::lock_guard lock(doneMutex);
            finished = true;
            allDone.notify_one();
          }
          if (how == 0) {
            completion();
            return;
          }
          Inbox& inbox = inboxes[where];
          std::lock_guard lock(inbox.mutex);
          inbox.completions.push_back(std::move(completion));
          inbox.wake.notify_one();
        });
      }
    });
  }
  for (auto& producer : producers) producer.join();
  {
    std::unique_lock lock(doneMutex);
    EXPECT_TRUE(allDone.wait_for(lock, 120s, [&] { return finished; }));
  }
  for (auto& inbox : inboxes) {
    std::lock_guard lock(inbox.mutex);
    inbox.closing = true;
    inbox.wake.notify_one();
  }
  for (auto& completer : completers) completer.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_FALSE(outOfOrder);
  for (int p = 0; p < kProducers; ++p) EXPECT_EQ(lastSeen[p], kTasksEach - 1);
}

}  // namespace
