#include "platform/foundation/uuid.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace {

// Random bytes are drawn from getrandom() a block at a time per thread: one system call per 256
// identifiers instead of one each. A forked child discards what it inherited, so parent and
// child never hand out the same bytes.
constexpr std::size_t kBlock = 4096;

std::atomic<unsigned> gForkGeneration{0};

void afterForkInChild() { gForkGeneration.fetch_add(1, std::memory_order_relaxed); }

struct RandomBlock {
  std::array<std::uint8_t, kBlock> bytes{};
  std::size_t used = kBlock;  // nothing left
  unsigned generation = 0;
};

bool fillFromSystem(std::uint8_t* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t n = ::getrandom(out + filled, size - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(n);
  }
  return true;
}

void randomBytes(std::uint8_t* out, std::size_t size) {
  static const bool registered = [] {
    return ::pthread_atfork(nullptr, nullptr, &afterForkInChild) == 0;
  }();
  thread_local RandomBlock block;
  const unsigned generation = gForkGeneration.load(std::memory_order_relaxed);
  if (!registered || block.generation != generation) {
    block.used = kBlock;
    block.generation = generation;
  }
  if (block.used + size > kBlock) {
    if (fillFromSystem(block.bytes.data(), kBlock)) {
      block.used = 0;
    } else {
      // No getrandom (old kernel, seccomp): the C++ library's device source.
      std::random_device device;
      for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(device());
      return;
    }
  }
  std::memcpy(out, block.bytes.data() + block.used, size);
  // Handed-out bytes are not kept.
  std::memset(block.bytes.data() + block.used, 0, size);
  block.used += size;
}

}  // namespace

UUID::UUID() {
  randomBytes(bytes_.data(), bytes_.size());
  bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
  bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::string UUID::uuidString() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(36, '-');
  std::size_t at = 0;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++at;  // the hyphen already there
    text[at++] = kDigits[bytes_[i] >> 4];
    text[at++] = kDigits[bytes_[i] & 0x0F];
  }
  return text;
}

}  // namespace platform
