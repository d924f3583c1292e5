#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/stored_uuid.h"
#include "platform/uikit/ui_device.h"

namespace platform {

namespace {

// The vendor part of a bundle identifier ("com.orvanta.sudoku" gives "com.orvanta") as a file
// name: "/" becomes "_", and a name of dots only is refused, so it stays one folder level.
std::optional<std::string> vendorFolderName(const std::string& bundleIdentifier) {
  const auto lastDot = bundleIdentifier.rfind('.');
  std::string vendor =
      lastDot == std::string::npos ? bundleIdentifier : bundleIdentifier.substr(0, lastDot);
  for (char& c : vendor) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (vendor.find_first_not_of('.') == std::string::npos) return std::nullopt;
  return vendor;
}

}  // namespace

std::optional<UUID> UIDevice::identifierForVendor() const {
  const DeviceProfile profile = DeviceProfile::current();
  if (const Value* value = profile.raw.find("identifierForVendor")) {
    if (value->isNull()) return std::nullopt;
    if (value->asString()) {
      if (auto identifier = UUID::fromString(*value->asString())) return identifier;
    }
  }
  const auto vendor = vendorFolderName(Bundle::main().bundleIdentifier());
  if (!vendor) return std::nullopt;
  return storedUUID(platformHome() / "Vendors" / *vendor / "identifierForVendor");
}

}  // namespace platform
