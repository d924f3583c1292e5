// Which system version the simulated phone runs, for code that changes with it.
#pragma once

#include "platform/foundation/environment.h"

namespace platform {

// Whether the device's system version is at least major.minor (the device profile's
// systemVersion, read anew on every call). Safe from any thread.
inline bool systemVersionAvailable(int major, int minor = 0) {
  return DeviceProfile::current().systemVersionAtLeast(major, minor);
}

}  // namespace platform
