#include "platform/foundation/uuid.h"

#include <openssl/evp.h>
#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace {

std::atomic<unsigned> gForkGeneration{0};
void afterForkInChild() { gForkGeneration.fetch_add(1, std::memory_order_relaxed); }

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

// A thread's random bytes: the AES-128 counter-mode key stream under a key and starting counter
// drawn from getrandom(), so the system's random source is asked once per MiB rather than once
// per identifier. A new key is drawn after each MiB and in a forked child, so parent and child
// never share a stream. Bytes are wiped as they are handed out.
class RandomStream {
 public:
  RandomStream() : context_(EVP_CIPHER_CTX_new()) {}
  ~RandomStream() {
    EVP_CIPHER_CTX_free(context_);
    OPENSSL_cleanse(buffer_, sizeof buffer_);
  }
  RandomStream(const RandomStream&) = delete;
  RandomStream& operator=(const RandomStream&) = delete;

  // Fills `out`; false when neither the cipher nor the system source can give bytes.
  bool take(std::uint8_t* out, std::size_t size) {
    if (size > sizeof buffer_) return false;
    const unsigned generation = gForkGeneration.load(std::memory_order_relaxed);
    if (generation != generation_) {
      generation_ = generation;
      keyed_ = false;
      used_ = sizeof buffer_;
    }
    if (used_ + size > sizeof buffer_ && !refill()) return false;
    std::memcpy(out, buffer_ + used_, size);
    OPENSSL_cleanse(buffer_ + used_, size);
    used_ += size;
    return true;
  }

 private:
  static constexpr std::size_t kRekeyAfter = 1 << 20;

  bool refill() {
    if (!context_) return false;
    if (!keyed_ || produced_ >= kRekeyAfter) {
      std::uint8_t seed[32];
      const bool seeded =
          fillFromSystem(seed, sizeof seed) &&
          EVP_EncryptInit_ex(context_, EVP_aes_128_ctr(), nullptr, seed, seed + 16) == 1;
      OPENSSL_cleanse(seed, sizeof seed);
      if (!seeded) return false;
      keyed_ = true;
      produced_ = 0;
    }
    std::memset(buffer_, 0, sizeof buffer_);
    int written = 0;
    if (EVP_EncryptUpdate(context_, buffer_, &written, buffer_, sizeof buffer_) != 1 ||
        written != static_cast<int>(sizeof buffer_)) {
      keyed_ = false;
      return false;
    }
    produced_ += sizeof buffer_;
    used_ = 0;
    return true;
  }

  EVP_CIPHER_CTX* context_;
  std::uint8_t buffer_[4096];
  std::size_t used_ = sizeof buffer_;
  std::size_t produced_ = 0;
  bool keyed_ = false;
  unsigned generation_ = 0;
};

void randomBytes(std::uint8_t* out, std::size_t size) {
  static const bool forkSafe = ::pthread_atfork(nullptr, nullptr, &afterForkInChild) == 0;
  if (forkSafe) {
    thread_local RandomStream stream;
    if (stream.take(out, size)) return;
  }
  if (fillFromSystem(out, size)) return;
  // No getrandom (old kernel, seccomp): the C++ library's device source.
  std::random_device device;
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(device());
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
