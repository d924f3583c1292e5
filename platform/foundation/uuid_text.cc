/*
 * Parses the 8-4-4-4-12 text into 16 bytes, taking the version and variant bits as written.
 */
#include "platform/foundation/text.h"
#include "platform/foundation/uuid.h"

namespace platform {

std::optional<UUID> UUID::fromString(std::string_view uuidString) {
  if (uuidString.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t byte = 0;
  for (std::size_t i = 0; i < uuidString.size();) {
    // Fixed dashes leave even runs of 32 digits in all, so exactly 16 bytes fill.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (uuidString[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    int value = 0;
    for (int half = 0; half < 2; ++half, ++i) {
      const int digit = hexDigitValue(uuidString[i]);
      if (digit < 0) return std::nullopt;
      // High digit first: "3F" gives 3*16+15 = 63.
      value = value * 16 + digit;
    }
    bytes[byte++] = static_cast<std::uint8_t>(value);
  }
  return UUID(bytes);
}

}  // namespace platform
