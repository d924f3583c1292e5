// The push kit's classes in the object runtime: what their registrations share. Internal.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "OrvantaPushKit/local_push_model.h"
#include "OrvantaPushKit/ov_push_data.h"
#include "OrvantaPushKit/push_delegate.h"
#include "platform/objc/runtime.h"

namespace pushkit::objc {

using platform::objc::StrongRef;

// A text argument: its text, or nothing for nil or an object of another class (logged, naming
// `selectorName`, when it is not nil).
std::optional<std::string> textArgument(id object, const char* selectorName);

// Logs that `selectorName` was sent with an argument of the wrong class.
void logWrongClass(const char* selectorName, const char* expected, id object);

// The OVPushData instance for a parsed payload (a copy the instance owns).
StrongRef makePushData(const OVPushData& data);

// The kit's delegate for the host app's delegate object: an adapter that forwards each event
// as logEvent:parameters:, lives as long as that object and holds it weakly. nullptr for nil or
// an object that does not respond to logEvent:parameters: (logged).
std::shared_ptr<PushDelegate> delegateFor(id delegate);

// The model of a LocalPushModel instance; nullptr for nil or another class.
std::shared_ptr<LocalPushModel> localPushModelFrom(id object);

// Registration, at the libraries' load, in dependency order: the service extension's classes
// (OrvantaPushKitCoreObjC), then the host app's (OrvantaPushKitObjC).
void registerPushDataClass();
void registerServiceClass();
void registerLoggerClass();
void registerLocalPushModelClasses();
void registerPushClass();

}  // namespace pushkit::objc
