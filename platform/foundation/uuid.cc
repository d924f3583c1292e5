#include "platform/foundation/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace platform {

UUID::UUID() {
  std::size_t filled = 0;
  while (filled < bytes_.size()) {
    ssize_t n = ::getrandom(bytes_.data() + filled, bytes_.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  if (filled < bytes_.size()) {
    // No getrandom (old kernel, seccomp): the C++ library's device source.
    std::random_device device;
    for (std::size_t i = filled; i < bytes_.size(); ++i) {
      bytes_[i] = static_cast<std::uint8_t>(device());
    }
  }
  bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
  bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::string UUID::uuidString() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes_[i] >> 4];
    text += kDigits[bytes_[i] & 0x0F];
  }
  return text;
}

}  // namespace platform
