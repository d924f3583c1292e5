// The device's current locale and time zone, as the simulator sets them.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Facts of the current locale and time zone: the device profile's overrides, else $LANG and $TZ
// (then the system's /etc/timezone and /etc/localtime). Read anew on every call; safe from any
// thread.
struct CurrentLocale {
  // The locale identifier without encoding or modifier, e.g. "en_US" from "en_US.UTF-8";
  // "en_US_POSIX" when nothing names one.
  static std::string identifier();
  // The language subtag ("en"), or nothing for "C"/"POSIX".
  static std::optional<std::string> languageCode();
  // The region subtag: two letters or three digits ("US", "419"); nothing when the identifier
  // has none.
  static std::optional<std::string> regionCode();
  // The time zone identifier, e.g. "Europe/Berlin"; "GMT" when nothing names one.
  static std::string timeZoneIdentifier();
};

}  // namespace platform
