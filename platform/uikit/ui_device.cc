/*
 * Answers the device's questions from the current device profile on each call, so a profile change
 * is seen at once.
 */
#include "platform/uikit/ui_device.h"

#include "platform/foundation/environment.h"

namespace platform {

UIDevice& UIDevice::current() {
  // Created once and never deleted, so the reference stays valid even during static destruction;
  // C++ initialises the local static once, even under concurrent first calls.
  static UIDevice* device = new UIDevice;
  return *device;
}

std::string UIDevice::model() const {
  return userInterfaceIdiom() == UIUserInterfaceIdiom::pad ? "iPad" : "iPhone";
}

std::string UIDevice::systemName() const { return DeviceProfile::current().systemName; }

std::string UIDevice::systemVersion() const { return DeviceProfile::current().systemVersion; }

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
  // Any text other than "pad" or "phone" gives unspecified, which model() then reports as
  // "iPhone".
  const std::string idiom = DeviceProfile::current().idiom;
  if (idiom == "pad") return UIUserInterfaceIdiom::pad;
  if (idiom == "phone") return UIUserInterfaceIdiom::phone;
  return UIUserInterfaceIdiom::unspecified;
}

}  // namespace platform
