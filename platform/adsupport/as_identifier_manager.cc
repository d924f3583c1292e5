/*
 * Returns the advertising identifier by checking tracking authorization first, then the profile's
 * "advertisingIdentifier" string, then the UUID kept in the AdvertisingIdentifier file.
 */
#include "platform/adsupport/as_identifier_manager.h"

#include "platform/apptrackingtransparency/at_tracking_manager.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/stored_uuid.h"

namespace platform {

ASIdentifierManager& ASIdentifierManager::sharedManager() {
  // Allocated once and never deleted.
  static auto* manager = new ASIdentifierManager;
  return *manager;
}

UUID ASIdentifierManager::advertisingIdentifier() const {
  const UUID zero(std::array<std::uint8_t, 16>{});
  if (ATTrackingManager::trackingAuthorizationStatus() !=
      ATTrackingManager::AuthorizationStatus::authorized) {
    return zero;
  }
  const DeviceProfile profile = DeviceProfile::current();
  // A string that does not parse as a UUID falls through to the stored identifier instead of
  // returning the zero one.
  if (const Value* value = profile.raw.find("advertisingIdentifier"); value && value->asString()) {
    if (auto identifier = UUID::fromString(*value->asString())) return *identifier;
  }
  return storedUUID(platformHome() / "AdvertisingIdentifier").value_or(zero);
}

}  // namespace platform
