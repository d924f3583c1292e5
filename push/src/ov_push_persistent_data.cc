/*
 * Wraps the standard user defaults for the kit. Each per-setting key is the settings prefix
 * followed by a suffix, while the cached token fields live under their own fixed key. Typed
 * getters and setters pass straight through, and setting an absent string removes the key.
 */
#include "OrvantaPushKit/ov_push_persistent_data.h"

#include "OrvantaPushKit/push_settings.h"
#include "platform/foundation/user_defaults.h"

namespace pushkit {

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

}  // namespace

std::string OVPushPersistentData::key(std::string_view suffix) {
  return settings::kDefaultsKeyPrefix + std::string(suffix);
}

bool OVPushPersistentData::isSettingsPermissionsOn() {
  auto value = defaults().object(key(kIsSettingsPermissionsOn));
  // True unless a boolean false is stored: a missing value, or one of another type, counts as on.
  return !(value && value->asBool()) || *value->asBool();
}

void OVPushPersistentData::setIsSettingsPermissionsOn(bool on) {
  setBool(on, kIsSettingsPermissionsOn);
}

bool OVPushPersistentData::boolValue(std::string_view suffix) {
  return defaults().boolForKey(key(suffix));
}

bool OVPushPersistentData::setBool(bool value, std::string_view suffix) {
  // Returns whatever the defaults store reports for the write.
  return defaults().set(platform::Value(value), key(suffix));
}

double OVPushPersistentData::doubleValue(std::string_view suffix) {
  return defaults().doubleForKey(key(suffix));
}

void OVPushPersistentData::setDouble(double value, std::string_view suffix) {
  defaults().set(platform::Value(value), key(suffix));
}

std::optional<std::string> OVPushPersistentData::string(std::string_view suffix) {
  return defaults().string(key(suffix));
}

void OVPushPersistentData::set(const std::optional<std::string>& value, std::string_view suffix) {
  if (value) {
    defaults().set(platform::Value(*value), key(suffix));
  } else {
    defaults().removeObject(key(suffix));
  }
}

platform::Dictionary OVPushPersistentData::tokenFields() {
  auto stored = defaults().dictionary(settings::kTokensCacheKey);
  if (!stored) return {};
  // Token fields are read back only when every value is a string; a single non-string entry
  // discards the whole dictionary and gives an empty one.
  for (const auto& [name, value] : *stored) {
    if (!value.isString()) return {};
  }
  return std::move(*stored);
}

void OVPushPersistentData::setTokenFields(const platform::Dictionary& fields) {
  defaults().set(platform::Value(fields), settings::kTokensCacheKey);
}

}  // namespace pushkit
