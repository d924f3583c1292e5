// The device's advertising identifier.
#pragma once

#include "platform/foundation/uuid.h"

namespace platform {

// Hands out the advertising identifier. Safe from any thread.
class ASIdentifierManager {
 public:
  static ASIdentifierManager& sharedManager();

  // The device's advertising identifier while the user lets the app track them
  // (ATTrackingManager says authorized), else the all-zero identifier, as on the phone. The
  // identifier is the device profile's raw "advertisingIdentifier" when it holds one, else one
  // the simulator made once and keeps in $PLATFORM_HOME/AdvertisingIdentifier. Read anew on every
  // call.
  UUID advertisingIdentifier() const;

 private:
  ASIdentifierManager() = default;
};

}  // namespace platform
