// The kernel calls the kit reads: the system-information record, the traced-by-a-debugger test
// and thread identities.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace platform {

// The kernel's system-information record with the phone's field sizes: each field holds text
// ended by a zero byte and padded with zeros.
struct utsname {
  char sysname[256];
  char nodename[256];
  char release[256];
  char version[256];
  char machine[256];
};

// Fills `info` from the host kernel (uname(2)), except `machine`: the device profile's model (the
// simulated phone's hardware model identifier, "iPhone16,1" unless the profile names another).
// Returns 0, or -1 with errno set when the host call fails. Safe from any thread.
int uname(utsname* info);

// Whether a debugger traces this process now: on Linux the tracer in /proc/self/status
// ("TracerPid" not 0) stands for the traced flag of the process record. False when the status
// cannot be read. Asks anew on every call; safe from any thread.
bool processIsTraced();

// The system-wide identifier of `thread` (the kernel's thread id, gettid(2)) in `threadId`.
// Only the calling thread can be asked: `thread` is 0 or pthread_self(). Returns 0, ESRCH for
// another thread, EINVAL when `threadId` is null. Safe from any thread.
int pthread_threadid_np(pthread_t thread, std::uint64_t* threadId);

}  // namespace platform
