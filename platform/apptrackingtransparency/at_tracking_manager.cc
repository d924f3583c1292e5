/*
 * Works out the tracking authorization: an in-process override kept under gMutex wins, then the
 * device profile's value, then notDetermined.
 */
#include "platform/apptrackingtransparency/at_tracking_manager.h"

#include <mutex>
#include <string_view>

#include "platform/foundation/environment.h"

namespace platform {

namespace {

using Status = ATTrackingManager::AuthorizationStatus;

std::mutex gMutex;
std::optional<Status> gOverride;

std::optional<Status> fromProfile(const Value& value) {
  // The numbers 0 to 3 map straight onto the enum, and names must match exactly: 3 and
  // "authorized" give authorized, while 7 or "Authorized" give nothing, and the caller then falls
  // back to notDetermined.
  if (auto number = value.asInt64(); number && *number >= 0 && *number <= 3) {
    return static_cast<Status>(*number);
  }
  const std::string* name = value.asString();
  if (!name) return std::nullopt;
  constexpr std::pair<std::string_view, Status> names[] = {{"notDetermined", Status::notDetermined},
                                                           {"restricted", Status::restricted},
                                                           {"denied", Status::denied},
                                                           {"authorized", Status::authorized}};
  for (const auto& [text, status] : names) {
    if (*name == text) return status;
  }
  return std::nullopt;
}

}  // namespace

Status ATTrackingManager::trackingAuthorizationStatus() {
  {
    // Only the override read is locked; the profile is read after the lock is released.
    std::lock_guard lock(gMutex);
    if (gOverride) return *gOverride;
  }
  const DeviceProfile profile = DeviceProfile::current();
  if (const Value* value = profile.raw.find("trackingAuthorizationStatus")) {
    if (auto status = fromProfile(*value)) return *status;
  }
  return Status::notDetermined;
}

void ATTrackingManager::setTrackingAuthorizationStatus(std::optional<Status> status) {
  std::lock_guard lock(gMutex);
  gOverride = status;
}

}  // namespace platform
