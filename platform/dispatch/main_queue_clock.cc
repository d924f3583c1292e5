/*
 * Keeps the main queue's virtual time in one process-wide VirtualTime guarded by one mutex.
 * scheduleIfVirtual() parks delayed work in a map ordered by due time. advance() moves the clock
 * and posts due items to the main queue. setVirtual(false) hands the remaining items back to
 * real-time asyncAfter(). Work is always handed to the main queue after the lock is released, so
 * it is never posted with the mutex held.
 */
#include "platform/dispatch/main_queue_clock.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Duration = std::chrono::steady_clock::duration;

struct VirtualTime {
  std::mutex mutex;  // guards everything below
  bool on = false;
  Duration now{0};
  // A tie-breaker that makes keys with equal due times unique and keeps them in scheduling order.
  std::uint64_t sequence = 0;
  // Keyed by (due time, order of scheduling).
  std::map<std::pair<Duration, std::uint64_t>, Work> waiting;
};

VirtualTime& virtualTime() {
  static auto* instance = new VirtualTime;
  return *instance;
}

}  // namespace

void MainQueueClock::setVirtual(bool on) {
  auto& time = virtualTime();
  std::vector<std::pair<Duration, Work>> leftover;
  {
    std::lock_guard lock(time.mutex);
    time.on = on;
    // Switching on keeps the current time and any items still waiting.
    if (on) return;
    for (auto& [key, work] : time.waiting)
      leftover.emplace_back(key.first - time.now, std::move(work));
    time.waiting.clear();
  }
  for (auto& [remaining, work] : leftover) {
    // Virtual time is now off, so asyncAfter() puts each item on a real timer.
    DispatchQueue::main().asyncAfter(std::max(remaining, Duration::zero()), std::move(work));
  }
}

bool MainQueueClock::isVirtual() {
  auto& time = virtualTime();
  std::lock_guard lock(time.mutex);
  return time.on;
}

void MainQueueClock::advance(Duration duration) {
  auto& time = virtualTime();
  std::vector<Work> due;
  {
    std::lock_guard lock(time.mutex);
    if (!time.on) return;
    // A negative duration counts as zero, so virtual time never runs backward.
    time.now += std::max(duration, Duration::zero());
    // Using the largest sequence makes upper_bound() include every item due at or before `now`.
    // With now = 10s, an item due at 10s is taken and one due at 11s stays.
    auto end = time.waiting.upper_bound({time.now, UINT64_MAX});
    for (auto it = time.waiting.begin(); it != end; ++it) due.push_back(std::move(it->second));
    time.waiting.erase(time.waiting.begin(), end);
  }
  // Posted in key order, so the items reach the main queue ordered by due time.
  for (auto& work : due) DispatchQueue::main().async(std::move(work));
}

Duration MainQueueClock::virtualNow() {
  auto& time = virtualTime();
  std::lock_guard lock(time.mutex);
  return time.now;
}

std::size_t MainQueueClock::pendingCount() {
  auto& time = virtualTime();
  std::lock_guard lock(time.mutex);
  return time.waiting.size();
}

bool MainQueueClock::scheduleIfVirtual(Duration delay, Work& work) {
  auto& time = virtualTime();
  std::lock_guard lock(time.mutex);
  if (!time.on) return false;
  // A negative delay counts as zero, so the item is due at the current virtual time.
  const Duration due = time.now + std::max(delay, Duration::zero());
  time.waiting.emplace(std::make_pair(due, time.sequence++), std::move(work));
  return true;
}

}  // namespace platform
