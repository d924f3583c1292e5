/*
 * Maps the device profile's interfaceStyle text to a trait on each call: "dark" gives dark,
 * "light" keeps the default light, and any other text gives unspecified.
 */
#include "platform/uikit/trait_collection.h"

#include "platform/foundation/environment.h"

namespace platform {

UITraitCollection UITraitCollection::current() {
  const std::string style = DeviceProfile::current().interfaceStyle;
  UITraitCollection traits;
  if (style == "dark") {
    traits.userInterfaceStyle = UIUserInterfaceStyle::dark;
  } else if (style != "light") {
    traits.userInterfaceStyle = UIUserInterfaceStyle::unspecified;
  }
  return traits;
}

}  // namespace platform
