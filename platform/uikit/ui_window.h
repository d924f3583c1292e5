// Windows: the top of a view hierarchy on the screen.
#pragma once

#include <memory>

#include "platform/uikit/ui_view.h"

namespace platform {

class UIViewController;
class UIWindowScene;

// The view at the top of a hierarchy shown in a window scene. It shows the view of its root view
// controller, sized to the window, and above it the views of controllers presented modally. At
// most one window of the app is the key window (the one that receives keyboard and other
// non-touch events). A main-thread object, like every view; the app keeps its windows alive.
class UIWindow : public UIView {
 public:
  // A window of the main screen's size in `windowScene`, hidden and not key. The scene lists it
  // among its windows until it goes away or moves.
  explicit UIWindow(UIWindowScene& windowScene);
  // A window with `frame`, in no scene, hidden and not key.
  explicit UIWindow(CGRect frame);
  ~UIWindow() override;

  // The scene showing the window, or nullptr (also once that scene has gone away).
  UIWindowScene* windowScene() const { return windowScene_; }
  // Moves the window to `windowScene` (nullptr: out of any scene), at the end of its windows.
  void setWindowScene(UIWindowScene* windowScene);

  // Whether this is the app's key window.
  bool isKeyWindow() const;
  // Makes this the app's key window (the previous one stops being key).
  void makeKey();
  // Makes this the key window and shows it.
  void makeKeyAndVisible();

  // The controller whose view fills the window, or none.
  const std::shared_ptr<UIViewController>& rootViewController() const { return root_; }
  // Installs `controller`'s view (loading it) as the window's content, sized to the window, in
  // place of the previous root's view.
  void setRootViewController(std::shared_ptr<UIViewController> controller);

  // Keeps the root view controller's view the size of the window.
  void layoutSubviews() override;

 private:
  friend class UIWindowScene;
  UIWindowScene* windowScene_ = nullptr;
  std::shared_ptr<UIViewController> root_;
};

// The app's key window as the kits find it: in the first of the application's connected scenes
// (in their order) that is foreground-active and shows windows, the first of its windows that is
// key. Nullptr when no scene qualifies or that scene has no key window; other scenes are not
// searched. Main thread, like the windows.
UIWindow* keyWindow();

}  // namespace platform
