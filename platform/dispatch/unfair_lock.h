// The operating system's unfair lock: a four-byte lock word on a futex.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// One lock word: 0 when unlocked, else the holder's tag with a flag for waiters. Zero-initialised
// means unlocked. Not recursive, and unlocked by the thread that locked it. In builds without
// NDEBUG the tag is the holder's thread id, so a thread that locks a lock it already holds, or
// unlocks one it does not hold, ends the process at once with a message saying so; with NDEBUG
// the tag is a constant and those mistakes go unchecked (a relock then waits forever).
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

namespace detail {
// Ends the process with a message unless the calling thread holds `lock` (`expectHeld`) or does
// not hold it. A library built with NDEBUG knows no holders and checks only that the lock is
// taken (`expectHeld`).
void checkUnfairLockOwner(const os_unfair_lock* lock, bool expectHeld);
}  // namespace detail

// Ends the process with a message unless the calling thread holds `lock`. Like assert(): checked
// only where the caller is built without NDEBUG; with NDEBUG it compiles to nothing.
inline void os_unfair_lock_assert_owner(const os_unfair_lock* lock) {
#ifndef NDEBUG
  detail::checkUnfairLockOwner(lock, true);
#else
  (void)lock;
#endif
}

// Ends the process with a message when the calling thread holds `lock`. Checked as
// os_unfair_lock_assert_owner is.
inline void os_unfair_lock_assert_not_owner(const os_unfair_lock* lock) {
#ifndef NDEBUG
  detail::checkUnfairLockOwner(lock, false);
#else
  (void)lock;
#endif
}

// An os_unfair_lock as a C++ lockable, for std::lock_guard, std::unique_lock and std::scoped_lock,
// with the owner checks above. Safe to share between threads by reference; neither copyable nor
// movable (the lock word keeps its address).
class UnfairMutex {
 public:
  UnfairMutex() = default;
  UnfairMutex(const UnfairMutex&) = delete;
  UnfairMutex& operator=(const UnfairMutex&) = delete;

  // Takes the lock, waiting while another thread holds it.
  void lock() { os_unfair_lock_lock(&lock_); }
  // Takes the lock when it is free; returns whether it did.
  bool try_lock() { return os_unfair_lock_trylock(&lock_); }
  // Releases the lock this thread holds.
  void unlock() { os_unfair_lock_unlock(&lock_); }
  // For helpers that expect the lock held by their caller: see os_unfair_lock_assert_owner.
  void assertHeld() const { os_unfair_lock_assert_owner(&lock_); }

 private:
  os_unfair_lock lock_;
};

}  // namespace platform
