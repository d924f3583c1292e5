// Busy-waiting politely.
#pragma once

namespace platform {

// Tells the processor this thread is busy-waiting, so it yields to its sibling thread. Any thread.
inline void relaxWhileSpinning() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace platform
