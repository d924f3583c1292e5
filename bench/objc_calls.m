// The Objective-C side of objc_bridge_bench: message sends as compiled Objective-C makes them.
#include <OrvantaPushKit/OrvantaPushKit.h>

// Sends -isPushEnabled to the shared facade `count` times; returns how many answered YES.
long objcIsPushEnabledCalls(long count) {
  OVPush *push = [OVPush shared];
  long yes = 0;
  for (long i = 0; i < count; ++i) yes += [push isPushEnabled] ? 1 : 0;
  return yes;
}

// Sends +isLogEnabled to the facade class by name `count` times, as clang compiles a send to a
// named class for this runtime (each send looks the class up by its name first); returns how
// many answered YES.
long objcIsLogEnabledCalls(long count) {
  long yes = 0;
  for (long i = 0; i < count; ++i) yes += [OVPush isLogEnabled] ? 1 : 0;
  return yes;
}

// The same sends to the class kept in a variable: the runtime's method lookup and the kit's
// method, without the lookup by name.
long objcIsLogEnabledCallsOnClass(long count) {
  Class facade = [OVPush class];
  long yes = 0;
  for (long i = 0; i < count; ++i) yes += [facade isLogEnabled] ? 1 : 0;
  return yes;
}
