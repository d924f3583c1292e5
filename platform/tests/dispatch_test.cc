#include "platform/dispatch/dispatch_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::DispatchQueue;
using platform::RunLoop;

TEST(Dispatch, MainQueueRunsOnTheMainThreadWhenPumped) {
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
  std::atomic<int> running{0}, maxRunning{0};
  for (int i = 0; i < 500; ++i) {
    queue->async([&, i] {
      int now = ++running;
      if (now > maxRunning) maxRunning = now;
      seen.push_back(i);
      --running;
    });
  }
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
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

}  // namespace
