// The kit's persistent values in the app's standard user defaults.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace pushkit {

// The kit's stored values. Every key but the tokens cache is the key prefix (a build setting)
// followed by a suffix below. Static operations only; safe from any thread (the user defaults
// serialise access), though read-then-write sequences are the caller's to serialise.
class OVPushPersistentData {
 public:
  OVPushPersistentData() = delete;

  // Key suffixes.
  static constexpr const char* kIsSettingsPermissionsOn = "isSettingsPermissionsOn";
  static constexpr const char* kIsLastRegisterSuccess = "isLastRegisterSuccess";
  static constexpr const char* kIsLastDeleteSuccess = "isLastDeleteSuccess";
  static constexpr const char* kStartOfLastLaunchTime = "startOfLastLaunchTime";
  static constexpr const char* kLuid = "luid";

  // The full user-defaults key of a suffix.
  static std::string key(std::string_view suffix);

  // The push switch: true when absent or not a bool.
  static bool isSettingsPermissionsOn();
  static void setIsSettingsPermissionsOn(bool on);

  // A stored bool (false when absent or not a bool) and its setter, false when the write failed
  // (logged).
  static bool boolValue(std::string_view suffix);
  static bool setBool(bool value, std::string_view suffix);
  // A stored double (0 when absent or not a number) and its setter.
  static double doubleValue(std::string_view suffix);
  static void setDouble(double value, std::string_view suffix);

  // The text under prefix + `suffix`, or nothing.
  static std::optional<std::string> string(std::string_view suffix);
  // Stores a text under prefix + `suffix`; nothing removes the entry.
  static void set(const std::optional<std::string>& value, std::string_view suffix);

  // The device fields last saved for registration, under the tokens-cache key (no prefix): a
  // dictionary of texts; empty when absent or holding anything but texts.
  static platform::Dictionary tokenFields();
  static void setTokenFields(const platform::Dictionary& fields);
};

}  // namespace pushkit
