#include "platform/dispatch/unfair_lock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process/process.h"

namespace platform {

namespace {

// The word is 0 when unlocked, else the holder's tag, with kWaiters set once a thread sleeps on
// it. Thread ids stay below 2^22 (the kernel's largest pid_max), so a tag never reaches kWaiters.
constexpr std::uint32_t kUnlocked = 0;
constexpr std::uint32_t kWaiters = 0x8000'0000u;

#ifdef NDEBUG
constexpr bool kChecksOwner = false;
#else
constexpr bool kChecksOwner = true;
#endif

// What the calling thread writes into a word it locks: its thread id where owners are checked,
// else a constant (no system call, no thread-local read).
std::uint32_t ownTag() {
  if constexpr (kChecksOwner) {
    std::uint64_t id = 0;
    pthread_threadid_np(0, &id);
    return static_cast<std::uint32_t>(id) & ~kWaiters;
  } else {
    return 1;
  }
}

std::uint32_t holder(std::uint32_t state) { return state & ~kWaiters; }

[[noreturn]] void misuse(const os_unfair_lock* lock, const char* what) {
  // Straight to standard error: the log may itself take locks, and this state is already broken.
  std::fprintf(stderr, "Fatal error: os_unfair_lock %p: %s\n", static_cast<const void*>(lock),
               what);
  std::fflush(stderr);
  std::abort();
}

std::uint32_t* address(os_unfair_lock* lock) {
  return reinterpret_cast<std::uint32_t*>(&lock->word);
}

void futexWait(os_unfair_lock* lock, std::uint32_t expected) {
  syscall(SYS_futex, address(lock), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(os_unfair_lock* lock) {
  syscall(SYS_futex, address(lock), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

void os_unfair_lock_lock(os_unfair_lock* lock) {
  const std::uint32_t self = ownTag();
  std::uint32_t state = kUnlocked;
  if (lock->word.compare_exchange_strong(state, self, std::memory_order_acquire)) return;
  if (kChecksOwner && holder(state) == self) {
    misuse(lock, "locked again by the thread that holds it (a self-deadlock; it is not recursive)");
  }
  // Contended: once a thread has slept on the word, whoever takes it keeps the waiters flag, so
  // its unlock wakes the next sleeper.
  for (;;) {
    if (state == kUnlocked) {
      if (lock->word.compare_exchange_weak(state, self | kWaiters, std::memory_order_acquire)) {
        return;
      }
      continue;
    }
    if ((state & kWaiters) == 0 &&
        !lock->word.compare_exchange_weak(state, state | kWaiters, std::memory_order_relaxed)) {
      continue;
    }
    futexWait(lock, state | kWaiters);
    state = lock->word.load(std::memory_order_relaxed);
  }
}

bool os_unfair_lock_trylock(os_unfair_lock* lock) {
  std::uint32_t state = kUnlocked;
  return lock->word.compare_exchange_strong(state, ownTag(), std::memory_order_acquire);
}

void os_unfair_lock_unlock(os_unfair_lock* lock) {
  if constexpr (kChecksOwner) {
    const std::uint32_t state = lock->word.load(std::memory_order_relaxed);
    if (state == kUnlocked) misuse(lock, "unlocked while not locked");
    if (holder(state) != ownTag()) misuse(lock, "unlocked by a thread that does not hold it");
  }
  if (lock->word.exchange(kUnlocked, std::memory_order_release) & kWaiters) futexWake(lock);
}

namespace detail {

void checkUnfairLockOwner(const os_unfair_lock* lock, bool expectHeld) {
  const std::uint32_t state = lock->word.load(std::memory_order_relaxed);
  if constexpr (kChecksOwner) {
    const bool held = state != kUnlocked && holder(state) == ownTag();
    if (expectHeld && !held)
      misuse(lock, "expected to be held by the calling thread, and it is not");
    if (!expectHeld && held)
      misuse(lock, "expected not to be held by the calling thread, and it is");
  } else if (expectHeld && state == kUnlocked) {
    misuse(lock, "expected to be held by the calling thread, and it is not locked");
  }
}

}  // namespace detail

}  // namespace platform
