// Registers the platform's classes with the object runtime when the library loads, in dependency
// order (a class after its superclass), before any program code runs.
#include "platform/objc/runtime_internal.h"

namespace platform::objc {
namespace {

[[gnu::constructor]] void registerPlatformClasses() {
  registerRootClasses();
  registerBlockClasses();
  registerFoundationClasses();
  registerUserNotificationsClasses();
}

}  // namespace
}  // namespace platform::objc
