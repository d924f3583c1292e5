// The wrapper namespace on windows and view controllers: the key window, the scene-manifest
// switch and the root and top-most view controllers.
#pragma once

#include <memory>
#include <optional>

#include "OrvantaZodaRid/wrappers.h"
#include "platform/uikit/ui_view_controller.h"
#include "platform/uikit/ui_window.h"

namespace zodarid {

template <>
struct OVComponent<platform::UIWindow> : std::true_type {};
template <>
struct OVComponent<platform::UIViewController> : std::true_type {};

// The wrapper over a window: a reference to it (the app keeps its windows alive), and through the
// type the window helpers. Windows are main-thread objects: use it and its helpers on the main
// thread.
template <>
class OVComponentWrapper<platform::UIWindow> {
 public:
  // The wrapped window.
  platform::UIWindow& base() const { return *base_; }

  // The key window of the first foreground-active window scene among the application's connected
  // scenes (in their order), or nullptr when there is no such scene or none of its windows is
  // key: platform::keyWindow().
  static platform::UIWindow* keyWindow();
  // The main bundle's "UIApplicationSceneManifest" entry "UIApplicationSupportsMultipleScenes";
  // nothing when the information dictionary or either entry is missing or of another type.
  static std::optional<bool> isMultipleScenesSupported();

 protected:
  explicit OVComponentWrapper(platform::UIWindow& window) : base_(&window) {}

 private:
  friend OVComponentWrapper ovx(platform::UIWindow& window);
  platform::UIWindow* base_;
};

// The wrapper over a view controller: a strong reference to it, and through the type the helpers
// that find the root and top-most controllers. Controllers are main-thread objects: use it and its
// helpers on the main thread.
template <>
class OVComponentWrapper<platform::UIViewController> {
 public:
  // The wrapped controller.
  platform::UIViewController& base() const { return *base_; }

  // The window of the controller's view (loading the view if it is not yet) when that window is
  // the key window; nullptr when the view is in no window or its window is not key.
  platform::UIWindow* keyWindow() const;
  // The root view controller of the key window (the window type's keyWindow()), or null when
  // there is no key window or it has none.
  static std::shared_ptr<platform::UIViewController> rootViewController();
  // The top-most visible controller found from rootViewController(): at every level a presented
  // controller that is not being dismissed wins, then a navigation controller's top controller,
  // a tab-bar controller's selected one, and a split-view controller's last one. Null when there
  // is no key window or no root controller.
  static std::shared_ptr<platform::UIViewController> topViewController();

 protected:
  explicit OVComponentWrapper(std::shared_ptr<platform::UIViewController> controller)
      : base_(std::move(controller)) {}

 private:
  friend OVComponentWrapper ovx(std::shared_ptr<platform::UIViewController> controller);
  std::shared_ptr<platform::UIViewController> base_;
};

// `ovx` on a window: a wrapper referring to it.
inline OVComponentWrapper<platform::UIWindow> ovx(platform::UIWindow& window) {
  return OVComponentWrapper<platform::UIWindow>(window);
}
// `ovx` on a view controller (not null): a wrapper holding it.
inline OVComponentWrapper<platform::UIViewController> ovx(
    std::shared_ptr<platform::UIViewController> controller) {
  return OVComponentWrapper<platform::UIViewController>(std::move(controller));
}

}  // namespace zodarid
