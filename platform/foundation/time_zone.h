// Time zones by identifier, and the device's current one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A named time zone (an IANA identifier such as "Europe/Berlin"). Immutable value; safe to share
// between threads. current() and setCurrent() are safe from any thread.
class TimeZone {
 public:
  // The zone named `identifier`, or nothing when the identifier is unknown. Throws std::bad_alloc
  // (what() says why) when ICU cannot allocate the zone, as current() does.
  static std::optional<TimeZone> named(std::string_view identifier);
  // "GMT".
  static TimeZone gmt();

  // The device's current zone, read anew on every call: the one set by setCurrent(), else the
  // device profile's timeZone, else $TZ (a leading ":" ignored), else the host's zone (ICU's
  // default zone, which ICU detects once per process). An unknown identifier at any step passes
  // on to the next; "GMT" when none is known.
  static TimeZone current();
  // Fixes the current zone for this process (tests); nothing returns to the usual order.
  static void setCurrent(std::optional<std::string> identifier);

  // The identifier as ICU names the zone ("UTC", "Europe/Berlin").
  const std::string& identifier() const { return identifier_; }

  friend bool operator==(const TimeZone&, const TimeZone&) = default;

 private:
  explicit TimeZone(std::string identifier) : identifier_(std::move(identifier)) {}
  std::string identifier_;
};

}  // namespace platform
