/*
 * Answers whether live activities are allowed from the device profile's raw
 * "areActivitiesEnabled", treating a missing or non-bool value as true.
 */
#include "platform/activitykit/activity_authorization.h"

#include "platform/foundation/environment.h"

namespace platform {

bool ActivityAuthorizationInfo::areActivitiesEnabled() const {
  auto profile = DeviceProfile::current();
  const Value* answer = profile.raw.find("areActivitiesEnabled");
  return !(answer && answer->asBool()) || *answer->asBool();
}

}  // namespace platform
