// The simulator's surroundings: its root folder, the device profile, the clock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

namespace platform {

// The simulator's root folder: $PLATFORM_HOME, else $XDG_DATA_HOME/orvanta-platform, else
// ~/.local/share/orvanta-platform. Read on every call, so a test may change the variable.
std::filesystem::path platformHome();

// The simulated phone, from $PLATFORM_HOME/Device.json; every field has a current-phone default.
// current() and setCurrent() are safe from any thread.
struct DeviceProfile {
  std::string model = "iPhone16,1";
  std::string systemName = "iOS";
  std::string systemVersion = "17.4";
  std::string idiom = "phone";  // "phone" or "pad"
  double screenWidth = 393, screenHeight = 852, screenScale = 3;
  std::optional<std::string> timeZone;   // overrides TZ
  std::optional<std::string> locale;     // overrides LANG
  std::string interfaceStyle = "light";  // "light" or "dark"
  // The whole file, for answers other frameworks read (authorisation answers and the like).
  Dictionary raw;

  // Whether systemVersion ("17.4", "16", "17.2.1") is at least major.minor.
  bool systemVersionAtLeast(int major, int minor = 0) const;

  // The profile in force: the one set by setCurrent(), else read from Device.json (a missing or
  // malformed file gives the defaults).
  static DeviceProfile current();
  // Replaces the profile for this process (tests); nothing to go back to Device.json.
  static void setCurrent(std::optional<DeviceProfile> profile);
  // Parses a profile from JSON text; fields absent or of another type keep their defaults.
  static DeviceProfile fromJSON(std::string_view text);
  // Why $PLATFORM_HOME/Device.json gives the defaults although it exists (not a regular file,
  // unreadable, not a JSON object), for a program to warn about; nothing when it is missing or
  // readable.
  static std::optional<std::string> fileProblem();
};

// Seconds since 1970 now: the fixed time of setNow() or $PLATFORM_NOW (ISO 8601 or epoch
// seconds) when set, else the system clock. Safe from any thread.
struct Clock {
  static double now();
  // Fixes "now" for this process (tests); nothing to go back to $PLATFORM_NOW / the system.
  static void setNow(std::optional<double> secondsSince1970);
  // Parses $PLATFORM_NOW's forms: epoch seconds in plain decimal, or ISO 8601
  // "YYYY-MM-DDTHH:MM:SS[.fraction]" with "Z" or an offset ("+01:00", "-0500"). Nothing for
  // anything else: not-a-number, infinities, dates that do not exist (2026-02-30), times outside
  // the years 1 to 9999.
  static std::optional<double> parse(std::string_view text);
  // Why $PLATFORM_NOW cannot be used, for a program to print before it starts; nothing when it
  // is unset or valid.
  static std::optional<std::string> environmentProblem();
};

}  // namespace platform
