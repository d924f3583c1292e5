// Container view controllers: navigation stacks, tab bars and split views.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/uikit/ui_view_controller.h"

namespace platform {

// A stack of controllers whose top one is shown, filling the container's view (no navigation bar
// is drawn here). The stack is the container's children, bottom first. A main-thread object,
// like every view controller.
class UINavigationController : public UIViewController {
 public:
  UINavigationController() = default;
  // A stack holding `rootViewController` (none: an empty stack).
  explicit UINavigationController(std::shared_ptr<UIViewController> rootViewController);

  // The stack, bottom first.
  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const {
    return children();
  }
  // Replaces the stack; `animated` changes nothing here.
  void setViewControllers(std::vector<std::shared_ptr<UIViewController>> viewControllers,
                          bool animated);
  // The last controller of the stack, or null when it is empty.
  std::shared_ptr<UIViewController> topViewController() const;
  // The controller presented over the navigation controller, else the top controller.
  std::shared_ptr<UIViewController> visibleViewController() const;
  // Puts `viewController` on top of the stack and shows it.
  void pushViewController(std::shared_ptr<UIViewController> viewController, bool animated);
  // Takes the top controller off the stack and returns it; the root stays (null is returned).
  std::shared_ptr<UIViewController> popViewController(bool animated);

  void loadView() override;
  void viewDidLoad() override;

 private:
  void showTop();
};

// Controllers of which the selected one is shown, filling the container's view (no tab bar is
// drawn here). A main-thread object, like every view controller.
class UITabBarController : public UIViewController {
 public:
  // The index that means "nothing selected".
  static constexpr std::size_t NSNotFound = static_cast<std::size_t>(-1);

  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const {
    return children();
  }
  // Replaces the controllers. The selected index stays when it is still valid, else becomes 0
  // (NSNotFound for an empty list).
  void setViewControllers(std::vector<std::shared_ptr<UIViewController>> viewControllers,
                          bool animated);
  // The index of the selected controller, or NSNotFound.
  std::size_t selectedIndex() const { return selectedIndex_; }
  // Selects the controller at `index`; an index out of range changes nothing.
  void setSelectedIndex(std::size_t index);
  // The selected controller, or null.
  std::shared_ptr<UIViewController> selectedViewController() const;
  // Selects `viewController` when it is one of the controllers; otherwise nothing changes.
  void setSelectedViewController(const std::shared_ptr<UIViewController>& viewController);

  void loadView() override;
  void viewDidLoad() override;

 private:
  void showSelected();

  std::size_t selectedIndex_ = NSNotFound;
};

// Side-by-side controllers (primary first). On a phone the split view is collapsed: it shows the
// last controller, filling the container's view. A main-thread object, like every view
// controller.
class UISplitViewController : public UIViewController {
 public:
  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const {
    return children();
  }
  void setViewControllers(std::vector<std::shared_ptr<UIViewController>> viewControllers);

  void loadView() override;
  void viewDidLoad() override;

 private:
  void showLast();
};

}  // namespace platform
