#include "platform/foundation/random.h"

#include <pthread.h>
#include <string.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace {

void fillFromKernel(unsigned char* out, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    ssize_t n = ::getrandom(out + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  if (filled < count) {
    // No getrandom (old kernel, seccomp): the C++ library's device source.
    std::random_device device;
    for (std::size_t i = filled; i < count; ++i) out[i] = static_cast<unsigned char>(device());
  }
}

// Bumped in a forked child, so it never hands out bytes its parent also holds.
std::atomic<unsigned> gForkGeneration{0};

void noteFork() { gForkGeneration.fetch_add(1, std::memory_order_relaxed); }

// A thread's bytes from the kernel, fetched a page at a time: one system call serves hundreds of
// small draws (a call costs about a microsecond here). Bytes are wiped as they are handed out.
struct ByteReserve {
  unsigned char bytes[4096];
  std::size_t used = sizeof bytes;
  unsigned generation = 0;

  ~ByteReserve() { explicit_bzero(bytes, sizeof bytes); }

  void take(unsigned char* out, std::size_t count) {
    const unsigned now = gForkGeneration.load(std::memory_order_relaxed);
    if (now != generation) {
      generation = now;
      used = sizeof bytes;
    }
    if (used + count > sizeof bytes) {
      fillFromKernel(bytes, sizeof bytes);
      used = 0;
    }
    std::memcpy(out, bytes + used, count);
    explicit_bzero(bytes + used, count);
    used += count;
  }
};

}  // namespace

void SystemRandomNumberGenerator::fill(void* bytes, std::size_t count) {
  static const bool forkAware = ::pthread_atfork(nullptr, nullptr, noteFork) == 0;
  auto* out = static_cast<unsigned char*>(bytes);
  if (!forkAware || count > 256) {
    fillFromKernel(out, count);
    return;
  }
  thread_local ByteReserve reserve;
  reserve.take(out, count);
}

std::uint64_t SystemRandomNumberGenerator::next() {
  std::uint64_t value = 0;
  fill(&value, sizeof value);
  return value;
}

std::uint64_t SystemRandomNumberGenerator::next(std::uint64_t upperBound) {
  if (upperBound == 0) return 0;
  // Draws below `threshold` would make the low residues more likely: 2^64 mod upperBound of them.
  const std::uint64_t threshold = (0 - upperBound) % upperBound;
  for (;;) {
    const std::uint64_t draw = next();
    if (draw >= threshold) return draw % upperBound;
  }
}

}  // namespace platform
