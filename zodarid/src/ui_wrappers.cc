/*
 * Finds the app's key window, its root and top-most view controllers, and whether the main
 * bundle's scene manifest enables multiple scenes. topViewController starts from the key window's
 * root controller. It then steps through nextTowardsTop until that returns null.
 */
#include "OrvantaZodaRid/ui_wrappers.h"

#include "platform/foundation/bundle.h"
#include "platform/uikit/container_view_controllers.h"

namespace zodarid {

namespace {

using platform::UIViewController;

// The next controller down from `controller` on the way to the top-most one, or null at the top.
std::shared_ptr<UIViewController> nextTowardsTop(UIViewController& controller) {
  // Presentation is checked before containment, so a navigation controller that presents a modal
  // yields the modal. A presented controller that is being dismissed is skipped.
  if (auto presented = controller.presentedViewController();
      presented && !presented->isBeingDismissed()) {
    return presented;
  }
  // A container with nothing to offer (no top, no selection, an empty list) falls through to the
  // later checks and finally to null.
  if (auto* navigation = dynamic_cast<platform::UINavigationController*>(&controller)) {
    if (auto top = navigation->topViewController()) return top;
  }
  if (auto* tabs = dynamic_cast<platform::UITabBarController*>(&controller)) {
    if (auto selected = tabs->selectedViewController()) return selected;
  }
  if (auto* split = dynamic_cast<platform::UISplitViewController*>(&controller)) {
    // Takes the last entry of the split controller's list.
    if (!split->viewControllers().empty()) return split->viewControllers().back();
  }
  return nullptr;
}

}  // namespace

platform::UIWindow* OVComponentWrapper<platform::UIWindow>::keyWindow() {
  return platform::keyWindow();
}

std::optional<bool> OVComponentWrapper<platform::UIWindow>::isMultipleScenesSupported() {
  // Any missing or wrongly typed step in the manifest lookup gives nullopt rather than false, so
  // callers can tell an unset key from a false one.
  const platform::Value* manifest = platform::Bundle::main().object("UIApplicationSceneManifest");
  const platform::Dictionary* entries = manifest ? manifest->asDictionary() : nullptr;
  const platform::Value* multiple =
      entries ? entries->find("UIApplicationSupportsMultipleScenes") : nullptr;
  const bool* flag = multiple ? multiple->asBool() : nullptr;
  return flag ? std::optional<bool>(*flag) : std::nullopt;
}

platform::UIWindow* OVComponentWrapper<platform::UIViewController>::keyWindow() const {
  // A controller whose view sits in a window that is not the key window yields null.
  platform::UIWindow* window = base_->view()->window();
  return window && window->isKeyWindow() ? window : nullptr;
}

std::shared_ptr<UIViewController> OVComponentWrapper<UIViewController>::rootViewController() {
  platform::UIWindow* window = OVComponentWrapper<platform::UIWindow>::keyWindow();
  return window ? window->rootViewController() : nullptr;
}

std::shared_ptr<UIViewController> OVComponentWrapper<UIViewController>::topViewController() {
  std::shared_ptr<UIViewController> controller = rootViewController();
  if (!controller) return nullptr;
  while (auto next = nextTowardsTop(*controller)) controller = std::move(next);
  return controller;
}

}  // namespace zodarid
