// The kit's classes as the object runtime knows them (libraries OrvantaPushKitCoreObjC and
// OrvantaPushKitObjC, which register them when they load). Objective-C code names them directly;
// C and C++ code reaches them here or by name (objc_getClass).
#pragma once

#include <objc/runtime.h>

namespace pushkit {

// OrvantaPushKitCoreObjC: what the service extension carries.
Class OVPushDataClass();
Class OVNotificationServiceClass();
Class OVPushLoggerClass();
Protocol* PushDelegateProtocol();

// OrvantaPushKitObjC: the host app's classes.
Class LocalPushModelClass();
Class LocalPushConentModelClass();
Class OVPushClass();

}  // namespace pushkit
