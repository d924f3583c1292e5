// The system-information record the kit reads, with the simulated phone's hardware model. The
// traced-by-a-debugger test and thread identities, which need no device profile, are in
// platform/process/process.h.
#pragma once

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

}  // namespace platform
