#include "platform/foundation/random.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace platform {

void SystemRandomNumberGenerator::fill(void* bytes, std::size_t count) {
  auto* out = static_cast<unsigned char*>(bytes);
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
