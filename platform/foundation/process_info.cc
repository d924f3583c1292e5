/*
 * Reports physical memory from the device profile when it holds a positive number, falling back to
 * the host's page count times page size.
 */
#include "platform/foundation/process_info.h"

#include <unistd.h>

#include "platform/foundation/environment.h"

namespace platform {

ProcessInfo& ProcessInfo::processInfo() {
  static auto* info = new ProcessInfo;
  return *info;
}

std::uint64_t ProcessInfo::physicalMemory() const {
  const DeviceProfile profile = DeviceProfile::current();
  if (const Value* memory = profile.raw.find("physicalMemory")) {
    if (auto bytes = memory->asInt64(); bytes && *bytes > 0)
      return static_cast<std::uint64_t>(*bytes);
    // A double must be below 1.8e19, just under 2^64, so the cast to uint64 stays in range.
    if (auto bytes = memory->asNumber(); bytes && *bytes > 0 && *bytes < 1.8e19) {
      return static_cast<std::uint64_t>(*bytes);
    }
  }
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0
             ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
             : 0;
}

}  // namespace platform
