#include "platform/dispatch/unfair_lock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::uint32_t kUnlocked = 0, kLocked = 1, kContended = 2;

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
  std::uint32_t state = kUnlocked;
  if (lock->word.compare_exchange_strong(state, kLocked, std::memory_order_acquire)) return;
  // Contended: mark the word so the holder's unlock wakes a waiter, then sleep until it is free.
  if (state != kContended) state = lock->word.exchange(kContended, std::memory_order_acquire);
  while (state != kUnlocked) {
    futexWait(lock, kContended);
    state = lock->word.exchange(kContended, std::memory_order_acquire);
  }
}

bool os_unfair_lock_trylock(os_unfair_lock* lock) {
  std::uint32_t state = kUnlocked;
  return lock->word.compare_exchange_strong(state, kLocked, std::memory_order_acquire);
}

void os_unfair_lock_unlock(os_unfair_lock* lock) {
  if (lock->word.exchange(kUnlocked, std::memory_order_release) == kContended) futexWake(lock);
}

}  // namespace platform
