// The five log levels, ordered by their raw values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zodarid {

// How important a message is. A logger writes the messages at or above its level.
enum class LogLevel : std::int64_t { verbose = 1, debug = 2, info = 3, warn = 4, error = 5 };

// The five levels in raw-value order.
inline constexpr std::array<LogLevel, 5> allCases{LogLevel::verbose, LogLevel::debug,
                                                  LogLevel::info, LogLevel::warn, LogLevel::error};

// The level's raw value, 1 to 5.
constexpr std::int64_t rawValue(LogLevel level) { return static_cast<std::int64_t>(level); }

// The level with raw value `rawValue` (1 to 5), or nothing for any other integer.
constexpr std::optional<LogLevel> LogLevelFromRaw(std::int64_t rawValue) {
  if (rawValue < 1 || rawValue > 5) return std::nullopt;
  return static_cast<LogLevel>(rawValue);
}

// The level's tag in log lines: "[V]", "[D]", "[I]", "[W]" or "[E]".
constexpr std::string_view description(LogLevel level) {
  constexpr std::array<std::string_view, 6> tags{"", "[V]", "[D]", "[I]", "[W]", "[E]"};
  const auto raw = rawValue(level);
  return raw >= 1 && raw <= 5 ? tags[static_cast<std::size_t>(raw)] : std::string_view();
}
// The same tag.
constexpr std::string_view debugDescription(LogLevel level) { return description(level); }

}  // namespace zodarid

// Levels hash by raw value.
template <>
struct std::hash<zodarid::LogLevel> {
  std::size_t operator()(zodarid::LogLevel level) const noexcept {
    return std::hash<std::int64_t>{}(zodarid::rawValue(level));
  }
};
