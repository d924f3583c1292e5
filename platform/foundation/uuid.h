// Random universally unique identifiers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A version 4 (random) UUID. Immutable value; safe to share between threads.
class UUID {
 public:
  // A new random identifier from the system's random source.
  UUID();
  // The identifier with these 16 bytes, as they are.
  explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
  // The identifier written in `uuidString` in the 8-4-4-4-12 form (either case), or nothing for
  // any other text.
  static std::optional<UUID> fromString(std::string_view uuidString);

  // Upper-case text in the 8-4-4-4-12 form, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
  std::string uuidString() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend bool operator==(const UUID&, const UUID&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace platform
