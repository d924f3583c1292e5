// Thread identities as the kit's log lines show them.
#pragma once

#include <cstdint>

namespace zodarid {

// The kit's additions to the platform's thread type.
struct Thread {
  // The system-wide unique identifier of the calling thread, 0 when the system cannot give it.
  // Safe from any thread.
  static std::uint64_t currentSysID();
};

}  // namespace zodarid
