// The traits of the current user interface environment.
#pragma once

namespace platform {

enum class UIUserInterfaceStyle : int { unspecified = 0, light = 1, dark = 2 };

// The interface traits in force. A plain value; current() is safe from any thread.
struct UITraitCollection {
  UIUserInterfaceStyle userInterfaceStyle = UIUserInterfaceStyle::light;

  // The traits of the simulated device, read anew on every call: the device profile's
  // interfaceStyle "light" or "dark" (light when the profile does not say; any other text is
  // unspecified).
  static UITraitCollection current();
};

}  // namespace platform
