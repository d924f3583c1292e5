// The current device as UIKit describes it.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/uuid.h"

namespace platform {

enum class UIUserInterfaceIdiom { unspecified = -1, phone = 0, pad = 1 };

// The simulated device, read from the device profile (DeviceProfile::current()) on every call.
// Safe from any thread.
class UIDevice {
 public:
  static UIDevice& current();

  // The generic model name: "iPad" for the tablet idiom, else "iPhone" (not the hardware
  // identifier, which is DeviceProfile::model).
  std::string model() const;
  // "iOS" unless the profile says otherwise.
  std::string systemName() const;
  // The system version text, e.g. "17.4.1".
  std::string systemVersion() const;
  UIUserInterfaceIdiom userInterfaceIdiom() const;
  // The identifier the device gives the apps of one vendor (the main bundle's identifier without
  // its last component), the same for all of them and across runs: the device profile's raw
  // "identifierForVendor" when it holds one (null there: the device gives none), else one the
  // simulator made once and keeps in $PLATFORM_HOME/Vendors/<vendor>/identifierForVendor.
  // Nothing when it cannot be kept.
  std::optional<UUID> identifierForVendor() const;

 private:
  UIDevice() = default;
};

}  // namespace platform
