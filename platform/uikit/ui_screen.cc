/*
 * Reports screen size and scale from the current device profile, read fresh on every call, through
 * one shared instance that is never destroyed.
 */
#include "platform/uikit/ui_screen.h"

#include "platform/foundation/environment.h"

namespace platform {

UIScreen& UIScreen::main() {
  static auto* screen = new UIScreen;
  return *screen;
}

CGRect UIScreen::bounds() const {
  const auto profile = DeviceProfile::current();
  return {0, 0, profile.screenWidth, profile.screenHeight};
}

double UIScreen::scale() const { return DeviceProfile::current().screenScale; }

double UIScreen::nativeScale() const { return scale(); }

}  // namespace platform
