// Registers the classes the service extension carries when OrvantaPushKitCoreObjC loads.
#include "kit_classes.h"

namespace pushkit::objc {
namespace {

[[gnu::constructor]] void registerCoreClasses() {
  registerPushDataClass();
  registerServiceClass();
  registerLoggerClass();
}

}  // namespace
}  // namespace pushkit::objc
