/*
 * Exercises the ovx wrappers and the zodarid locks. The wrapper tests cover building maps from
 * key/value pairs, when safeAsync runs a block inline or queues it, keeping a dropped serial queue
 * alive, and mainSafeSync passing back results and exceptions across threads. The lock tests check
 * that UnfairLock and Protected are released after a throwing body, end the process on a relock or
 * a missing hold in debug builds, serialise concurrent writes, and offer member access, equality
 * and hashing. The tests run on the main thread and pump it with RunLoop::runMainUntil, because a
 * block posted to the main queue from another thread waits until that loop runs.
 */
#include "OrvantaZodaRid/wrappers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OrvantaZodaRid/lock.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchQueue;
using platform::RunLoop;
using zodarid::ovx;
using zodarid::ovx_t;

TEST(Wrappers, MakeFromUniqueKeysLetsTheLastPairWin) {
  using Map = std::unordered_map<std::string, int>;
  EXPECT_TRUE(ovx_t<Map>::make(std::vector<std::pair<std::string, int>>{}).empty());
  // The duplicate "a" keeps its last value: 3 replaces 1.
  EXPECT_EQ(ovx_t<Map>::make({{"a", 1}, {"b", 2}, {"a", 3}}), (Map{{"a", 3}, {"b", 2}}));

  // The ordered platform dictionary keeps the first position of a replaced key.
  platform::Dictionary dictionary =
      ovx_t<platform::Dictionary>::make({{"a", 1}, {"b", 2}, {"a", 3}});
  ASSERT_EQ(dictionary.size(), 2u);
  EXPECT_EQ(dictionary.begin()->first, "a");
  EXPECT_EQ(*dictionary.find("a"), platform::Value(3));
  EXPECT_EQ(ovx(dictionary).base(), dictionary);
  EXPECT_EQ(ovx(std::string("text")).base(), "text");
}

// The callback-queue rule, from each side of the main thread.
TEST(Wrappers, SafeAsyncRunsInlineOnlyForTheMainQueueOnTheMainThread) {
  ASSERT_TRUE(platform::isMainThread());
  bool ran = false;
  // Main queue on the main thread means the block runs before safeAsync returns, so ran is already
  // true.
  ovx(DispatchQueue::main()).safeAsync([&] { ran = true; });
  EXPECT_TRUE(ran);

  // The main queue from a background thread: returns at once, runs later on the main thread.
  std::atomic<bool> later{false}, onMain{false}, returnedFirst{false};
  std::thread([&] {
    ovx(DispatchQueue::main()).safeAsync([&] {
      onMain = platform::isMainThread();
      later = true;
    });
    // The main thread is blocked in join at this point, so the posted block cannot have run yet
    // when safeAsync returns.
    returnedFirst = !later;
  }).join();
  EXPECT_TRUE(returnedFirst);
  EXPECT_FALSE(later);
  ASSERT_TRUE(RunLoop::runMainUntil([&] { return later.load(); }, 5s));
  EXPECT_TRUE(onMain);

  // Another queue from the main thread: never inline.
  auto serial = DispatchQueue::makeSerial("test.safeAsync");
  std::atomic<bool> onSerial{false}, done{false};
  // Even from the main thread, a block for another queue is queued rather than run inline.
  // isCurrent confirms that it ran on serial.
  ovx(*serial).safeAsync([&] {
    onSerial = serial->isCurrent();
    done = true;
  });
  ASSERT_TRUE(RunLoop::runMainUntil([&] { return done.load(); }, 5s));
  EXPECT_TRUE(onSerial);

  // A serial queue handing work to itself: after the current block.
  std::vector<int> order;
  // Handing work to the same serial queue from inside its own block queues it behind that block,
  // so 1 is pushed first. The empty sync below returns only after the queued block, because a
  // serial queue runs blocks in order.
  serial->sync([&] {
    ovx(*serial).safeAsync([&] { order.push_back(2); });
    order.push_back(1);
  });
  serial->sync([] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Wrappers, SafeAsyncKeepsADroppedSerialQueueAlive) {
  std::atomic<bool> ran{false};
  {
    auto serial = DispatchQueue::makeSerial("test.dropped");
    // The queue is kept busy for 20 ms, and its only named owner is reset before safeAsync. The
    // block can therefore run only if the wrapper holds the queue.
    serial->async([] { std::this_thread::sleep_for(20ms); });
    auto wrapper = ovx(*serial);
    serial.reset();
    wrapper.safeAsync([&] { ran = true; });
  }
  EXPECT_TRUE(RunLoop::runMainUntil([&] { return ran.load(); }, 5s));
}

TEST(Wrappers, MainSafeSyncRunsOnTheMainThreadAndPassesErrorsOn) {
  using Queue = ovx_t<DispatchQueue>;
  // On the main thread, mainSafeSync runs the block inline and returns 7. A throw from the block
  // leaves the call unchanged.
  EXPECT_EQ(Queue::mainSafeSync([] { return platform::isMainThread() ? 7 : -1; }), 7);
  EXPECT_THROW(Queue::mainSafeSync([]() -> int { throw std::runtime_error("inline"); }),
               std::runtime_error);

  std::atomic<int> result{0};
  std::atomic<bool> threw{false}, finished{false};
  // From a background thread, mainSafeSync waits for the main thread to run the block. That is why
  // the join comes after the main loop is pumped below.
  std::thread background([&] {
    result = Queue::mainSafeSync([] { return platform::isMainThread() ? 42 : -1; });
    try {
      Queue::mainSafeSync([] { throw std::runtime_error("from main"); });
    } catch (const std::runtime_error& error) {
      threw = std::string(error.what()) == "from main";
    }
    finished = true;
  });
  EXPECT_TRUE(RunLoop::runMainUntil([&] { return finished.load(); }, 5s));
  background.join();
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(threw);
}

TEST(Locks, AccessReleasesTheLockWhenTheBodyThrows) {
  zodarid::UnfairLock lock;
  EXPECT_EQ(lock.access([] { return 5; }), 5);
  EXPECT_THROW(lock.access([]() -> int { throw std::runtime_error("body"); }), std::runtime_error);
  std::atomic<bool> took{false};
  // Another thread can take the lock only if the throwing body released it. Otherwise this thread
  // blocks and the join never returns.
  std::thread([&] {
    lock.lock();
    took = true;
    lock.unlock();
  }).join();
  EXPECT_TRUE(took);

  zodarid::Protected<int> value(1);
  EXPECT_THROW(value.read([](const int&) -> int { throw std::runtime_error("read"); }),
               std::runtime_error);
  EXPECT_THROW(value.write([](int&) -> int { throw std::runtime_error("write"); }),
               std::runtime_error);
  // A write from another thread succeeds only if the throwing read and write both released the
  // lock.
  std::thread([&] { value.write(2); }).join();
  EXPECT_EQ(value.read(), 2);
}

// Without NDEBUG the unfair lock knows its holder: taking it again on the same thread ends the
// process at once (instead of hanging), and assertHeld() checks a helper's caller.
TEST(LocksDeathTest, ARelockOrAMissingHoldEndsTheProcess) {
#ifdef NDEBUG
  GTEST_SKIP() << "owner checks are built only without NDEBUG";
#else
  // The threadsafe style re-runs the test binary for each death statement, instead of forking a
  // process that may hold other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  zodarid::UnfairLock lock;
  EXPECT_DEATH(lock.access([&] { lock.lock(); }), "locked again by the thread that holds it");
  EXPECT_DEATH(lock.assertHeld(), "expected to be held by the calling thread");
  // Inside access the calling thread holds the lock, so assertHeld passes here.
  lock.access([&] { lock.assertHeld(); });
  zodarid::Protected<int> value(1);
  // The read inside write tries to take the same lock again on the same thread.
  EXPECT_DEATH(value.write([&](int&) { value.read(); }),
               "locked again by the thread that holds it");
#endif
}

TEST(Locks, ProtectedSerialisesWritesFromManyThreads) {
  zodarid::Protected<long> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // 4 threads each make 10000 increments, so the count must reach 40000. A lost
      // read-modify-write would leave it smaller.
      for (int i = 0; i < 10000; ++i) counter.write([](long& value) { ++value; });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.read(), 40000);
}

// A nested member, a vector and a const method let the test try plain, two-level and method member
// pointers. The defaulted == lets Protected compare whole values.
struct Settings {
  struct Inner {
    int level = 0;
    friend bool operator==(const Inner&, const Inner&) = default;
  };
  std::string name;
  Inner inner;
  std::vector<int> items;
  std::size_t count() const { return items.size(); }
  friend bool operator==(const Settings&, const Settings&) = default;
};

TEST(Locks, ProtectedMemberAccessEqualityAndHash) {
  zodarid::Protected<Settings> settings(Settings{"a", {1}, {1, 2}});
  EXPECT_EQ(settings.get(&Settings::name), "a");
  settings.set(&Settings::name, std::string("b"));
  // Two member pointers reach inner.level in one call.
  settings.set(&Settings::inner, &Settings::Inner::level, 5);
  EXPECT_EQ(settings.get(&Settings::inner, &Settings::Inner::level), 5);
  // Passing a const member function calls it on the held value, giving the item count of 2.
  EXPECT_EQ(settings.get(&Settings::count), 2u);
  // A compound update through member access is two holds; write() with a callable is one.
  settings.write([](Settings& value) { value.items.push_back(3); });
  EXPECT_EQ(settings.read().items, (std::vector<int>{1, 2, 3}));

  EXPECT_TRUE(settings == settings);  // takes its own lock twice in turn, no deadlock
  zodarid::Protected<std::string> a("same"), b("same"), c("other");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  std::hash<zodarid::Protected<std::string>> hash;
  EXPECT_EQ(hash(a), hash(b));
  // The hash of a Protected equals std::hash of the string it holds.
  EXPECT_EQ(hash(a), std::hash<std::string>{}("same"));
}

}  // namespace
