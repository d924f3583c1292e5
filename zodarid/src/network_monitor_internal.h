// Kit-internal access to the network monitor, for tests and benchmarks.
#pragma once

#include <memory>

#include "OrvantaZodaRid/network_monitor.h"

namespace zodarid::internal {

// A new monitor set up as shared() sets up its own (not started), owned by the caller; dropping
// it releases it, so pending updates and events find it gone.
std::shared_ptr<NetworkMonitor> makeNetworkMonitor();

}  // namespace zodarid::internal
