// Registers the host app's classes (local-notification models, the facade) when
// OrvantaPushKitObjC loads, after the core classes of the library it links.
#include "kit_classes.h"

namespace pushkit::objc {

std::vector<KitTable> facadeClassTables() {
  return {contentModelTable(), modelTable(), pushTable()};
}

namespace {

[[gnu::constructor]] void registerFacadeClasses() {
  registerLocalPushModelClasses();
  registerPushClass();
}

}  // namespace
}  // namespace pushkit::objc
