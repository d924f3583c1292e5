/*
 * Works out a scene's activation state and orientation from the device profile each time they are
 * asked. When a window scene is destroyed, it clears the scene pointer of each window still in its
 * list.
 */
#include "platform/uikit/ui_scene.h"

#include <string>

#include "platform/foundation/environment.h"
#include "platform/uikit/ui_window.h"

namespace platform {

UIScene::ActivationState UIScene::activationState() const {
  // A state set with setActivationState() takes precedence over the profile.
  if (state_) return *state_;
  const auto profile = DeviceProfile::current();
  const Value* value = profile.raw.find("sceneActivationState");
  // A missing entry, a non-text value or an unknown text all fall through to foregroundActive.
  const std::string* text = value ? value->asString() : nullptr;
  if (text) {
    if (*text == "foregroundInactive") return ActivationState::foregroundInactive;
    if (*text == "background") return ActivationState::background;
    if (*text == "unattached") return ActivationState::unattached;
  }
  return ActivationState::foregroundActive;
}

UIWindowScene::~UIWindowScene() {
  // The scene does not own these windows; clearing their pointer keeps a surviving window from
  // referring to the destroyed scene.
  for (UIWindow* window : windows_) window->windowScene_ = nullptr;
}

UIInterfaceOrientation UIWindowScene::interfaceOrientation() const {
  const auto profile = DeviceProfile::current();
  // An equal width and height gives portrait; a profile of 844 by 390 gives landscapeRight.
  return profile.screenWidth > profile.screenHeight ? UIInterfaceOrientation::landscapeRight
                                                    : UIInterfaceOrientation::portrait;
}

}  // namespace platform
