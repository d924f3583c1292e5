// MD5 digests (the phone's "insecure" digest family): for signatures and hashing, not secrecy.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace platform::Insecure {

// MD5 over bytes. Stateless; safe from any thread.
struct MD5 {
  using Digest = std::array<std::uint8_t, 16>;

  // The digest of `bytes`.
  static Digest hash(std::string_view bytes);
  static Digest hash(const Data& bytes);
  // The digest as 32 lower-case hexadecimal digits.
  static std::string hexString(const Digest& digest);
};

}  // namespace platform::Insecure
