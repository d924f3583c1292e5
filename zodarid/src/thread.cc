/*
 * Returns the calling thread's system identifier, or 0 if the lookup fails.
 */
#include "OrvantaZodaRid/thread.h"

#include "platform/process/process.h"

namespace zodarid {

std::uint64_t Thread::currentSysID() {
  std::uint64_t id = 0;
  return platform::pthread_threadid_np(0, &id) == 0 ? id : 0;
}

}  // namespace zodarid
