// The system's random source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Random numbers from the kernel's source (getrandom), as the phone's system generator gives
// them. Stateless; safe from any thread.
struct SystemRandomNumberGenerator {
  // Fills `count` bytes at `bytes` with random bits.
  static void fill(void* bytes, std::size_t count);
  // 64 random bits.
  static std::uint64_t next();
  // A number in [0, upperBound), every value equally likely (no modulo bias); 0 when
  // `upperBound` is 0.
  static std::uint64_t next(std::uint64_t upperBound);
};

}  // namespace platform
