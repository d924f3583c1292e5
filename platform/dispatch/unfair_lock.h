// The operating system's unfair lock: a four-byte lock word on a futex.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// One lock word: 0 unlocked, 1 locked, 2 locked with waiters. Zero-initialised means unlocked.
// Not recursive: a thread that locks a lock it holds waits forever. The locking thread unlocks it.
// The word must keep its address while the lock is in use.
struct os_unfair_lock {
  std::atomic<std::uint32_t> word{0};
};
static_assert(sizeof(os_unfair_lock) == 4);

// Takes the lock, sleeping in the kernel while another thread holds it. Waiters are not queued
// in order (unfair): a running thread may take the lock before a woken one.
void os_unfair_lock_lock(os_unfair_lock* lock);
// Takes the lock when it is free; returns whether it did.
bool os_unfair_lock_trylock(os_unfair_lock* lock);
// Releases the lock and wakes one waiter, if any.
void os_unfair_lock_unlock(os_unfair_lock* lock);

}  // namespace platform
