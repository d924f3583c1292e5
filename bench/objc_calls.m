// The Objective-C side of objc_bridge_bench: message sends as compiled Objective-C makes them.
#include <OrvantaPushKit/OrvantaPushKit.h>

// Sends -isPushEnabled to the shared facade `count` times; returns how many answered YES.
long objcIsPushEnabledCalls(long count) {
  OVPush *push = [OVPush shared];
  long yes = 0;
  for (long i = 0; i < count; ++i) yes += [push isPushEnabled] ? 1 : 0;
  return yes;
}

// Sends +isLogEnabled to the facade class `count` times; returns how many answered YES.
long objcIsLogEnabledCalls(long count) {
  long yes = 0;
  for (long i = 0; i < count; ++i) yes += [OVPush isLogEnabled] ? 1 : 0;
  return yes;
}
