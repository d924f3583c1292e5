// The extension's principal class GridPushService: an empty subclass of the kit's service class,
// registered with the object runtime when the program loads. The extension host creates it by the
// name the bundle's Info.json gives ("NSExtensionPrincipalClass").
#include "OrvantaPushKit/runtime_classes.h"
#include "platform/objc/class_table.h"

namespace {

[[gnu::constructor]] void registerGridPushService() {
  platform::objc::registerClass(
      {"GridPushService", class_getName(pushkit::OVNotificationServiceClass())});
}

}  // namespace
