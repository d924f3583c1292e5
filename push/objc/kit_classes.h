// The push kit's classes in the object runtime: what their registrations share, and their class
// tables (also walked by the kit's ABI test). Internal.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaPushKit/local_push_model.h"
#include "OrvantaPushKit/ov_push_data.h"
#include "OrvantaPushKit/push_delegate.h"
#include "platform/objc/class_table.h"
#include "platform/objc/runtime.h"

namespace pushkit::objc {

using platform::objc::StrongRef;

// An object argument of the class an operation takes: nil is absent (no value), an instance of
// that class gives its value, and an object of another class is refused (logged, naming the
// selector and the class taken). An operation does nothing with a refused argument, so wrong
// input never reads as "absent" where absent deletes or resets something.
template <typename T>
struct Argument {
  std::optional<T> value;
  bool refused = false;
};

// Logs that the method `selector` refused `object`, which is not of the class `expected`. A
// method names itself by its own _cmd, so its selector's text stands only in its declaration.
void logRefused(SEL selector, const char* expected, id object);
// Logs that the method `selector` was sent an argument of the wrong class, which counts as
// absent (for operations where absent changes nothing).
void logWrongClass(SEL selector, const char* expected, id object);

// `object` read by `read` (stringFrom, dictionaryFrom...) as an Argument of the method
// `selector`.
template <typename T>
Argument<T> argument(id object, std::optional<T> (*read)(id), SEL selector, const char* expected) {
  Argument<T> result{read(object)};
  if (!result.value && object) {
    logRefused(selector, expected, object);
    result.refused = true;
  }
  return result;
}
// A text argument (NSString).
Argument<std::string> textArgument(id object, SEL selector);

// The OVPushData instance for a parsed payload (a copy the instance owns).
StrongRef makePushData(const OVPushData& data);

// The kit's delegate for the host app's delegate object: an adapter that forwards each event
// as logEvent:parameters:, lives as long as that object and holds it weakly. nullptr for nil or
// an object that does not respond to logEvent:parameters: (see isUsableDelegate).
std::shared_ptr<PushDelegate> delegateFor(id delegate);
// Whether `delegate` can be the kit's delegate: nil (no delegate) or an object answering
// logEvent:parameters:.
bool isUsableDelegate(id delegate);

// The model of a LocalPushModel instance; nullptr for nil or another class.
std::shared_ptr<LocalPushModel> localPushModelFrom(id object);

// A class's table, or a category's (the platform class it extends and its instance methods).
struct KitTable {
  platform::objc::ClassTable table;
  bool category = false;
};

// The tables of OrvantaPushKitCoreObjC (OVPushData, the content categories,
// OVNotificationService, OVPushLogger) and of OrvantaPushKitObjC (LocalPushConentModel,
// LocalPushModel, OVPush), in registration order, each made from its methods' declarations.
std::vector<KitTable> coreClassTables();
std::vector<KitTable> facadeClassTables();
KitTable pushDataTable();
KitTable mutableContentCategoryTable();
KitTable contentCategoryTable();
KitTable serviceTable();
KitTable loggerTable();
KitTable contentModelTable();
KitTable modelTable();
KitTable pushTable();

// Registration, at the libraries' load, in dependency order: the service extension's classes
// (OrvantaPushKitCoreObjC), then the host app's (OrvantaPushKitObjC).
void registerPushDataClass();
void registerServiceClass();
void registerLoggerClass();
void registerLocalPushModelClasses();
void registerPushClass();

}  // namespace pushkit::objc
