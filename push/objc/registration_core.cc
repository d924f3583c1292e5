// Registers the classes the service extension carries when OrvantaPushKitCoreObjC loads.
#include "kit_classes.h"

namespace pushkit::objc {

std::vector<KitTable> coreClassTables() {
  return {pushDataTable(), mutableContentCategoryTable(), contentCategoryTable(), serviceTable(),
          loggerTable()};
}

namespace {

[[gnu::constructor]] void registerCoreClasses() {
  registerPushDataClass();
  registerServiceClass();
  registerLoggerClass();
}

}  // namespace
}  // namespace pushkit::objc
