// The device's screen.
#pragma once

#include "platform/uikit/geometry.h"

namespace platform {

// The simulated device's screen, read from the device profile (DeviceProfile::current()) on
// every call. Safe from any thread.
class UIScreen {
 public:
  // The built-in screen.
  static UIScreen& main();

  // The screen's rectangle in points, at the origin (the profile's screenWidth × screenHeight).
  CGRect bounds() const;
  // Pixels per point (the profile's screenScale).
  double scale() const;
  // Pixels per point of the physical panel; the same as scale() here.
  double nativeScale() const;

 private:
  UIScreen() = default;
};

}  // namespace platform
