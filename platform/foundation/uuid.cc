/*
 * Makes random identifiers, forcing the version and variant bits after the random fill, and writes
 * them as upper-case text.
 */
#include "platform/foundation/uuid.h"

#include "platform/foundation/random.h"
#include "platform/foundation/text.h"

namespace platform {

UUID::UUID() {
  SystemRandomNumberGenerator::fill(bytes_.data(), bytes_.size());
  bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
  bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::string UUID::uuidString() const {
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    appendHexByte(text, bytes_[i], HexCase::upper);
  }
  return text;
}

}  // namespace platform
