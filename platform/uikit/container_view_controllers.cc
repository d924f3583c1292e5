/*
 * Implements the navigation, tab bar and split view containers with a few shared helpers. Each
 * container loads a FillingView the size of the main screen and keeps its controllers as its
 * children. After any change it calls show() with the one child that should be visible; show()
 * detaches the other children's views from the container's view and adds the chosen one at the
 * container's bounds. Before the container's view is loaded show() does nothing, so each
 * viewDidLoad repeats the showing step to apply the choice made earlier.
 */
#include "platform/uikit/container_view_controllers.h"

#include <algorithm>

#include "platform/uikit/ui_screen.h"

namespace platform {

namespace {

// A container's own view: keeps the child view it shows the size of its bounds.
class FillingView final : public UIView {
 public:
  using UIView::UIView;
  // Every subview gets the full bounds, so when the container is resized the shown child's view is
  // resized with it.
  void layoutSubviews() override {
    for (const auto& view : subviews()) view->setFrame(bounds());
  }
};

// Makes `shown`'s view the only child view of `container`'s loaded view.
void show(UIViewController& container, UIViewController* shown) {
  // With no view there is nothing to rearrange; viewDidLoad calls show() again once the view
  // exists.
  if (!container.isViewLoaded()) return;
  const auto& view = container.viewIfLoaded();
  // Only children's views that sit directly in the container's view are detached; a child view
  // placed elsewhere is left there.
  for (const auto& child : container.children()) {
    if (child.get() != shown && child->isViewLoaded() &&
        child->viewIfLoaded()->superview() == view.get()) {
      child->viewIfLoaded()->removeFromSuperview();
    }
  }
  // A null `shown` (empty stack, nothing selected) leaves the container's view without any child's
  // view.
  if (!shown) return;
  const auto& childView = shown->view();
  // Already shown: returning keeps its current frame instead of resetting it.
  if (childView->superview() == view.get()) return;
  childView->setFrame(view->bounds());
  view->addSubview(childView);
}

void replaceChildren(UIViewController& container,
                     std::vector<std::shared_ptr<UIViewController>> controllers) {
  // Children are taken off from the back one at a time, and children() is read again on each pass.
  // Each view is detached before removeFromParent, because afterwards the controller is no longer
  // a child and show() would never detach its view.
  while (!container.children().empty()) {
    auto child = container.children().back();
    if (child->isViewLoaded() && container.isViewLoaded() &&
        child->viewIfLoaded()->superview() == container.viewIfLoaded().get()) {
      child->viewIfLoaded()->removeFromSuperview();
    }
    child->removeFromParent();
  }
  // The new controllers are added in the given order, so the first becomes the bottom of the stack
  // or index 0.
  for (auto& controller : controllers) container.addChild(std::move(controller));
}

void loadFillingView(UIViewController& container) {
  container.setView(std::make_shared<FillingView>(UIScreen::main().bounds()));
}

}  // namespace

UINavigationController::UINavigationController(
    std::shared_ptr<UIViewController> rootViewController) {
  // A null root gives an empty stack.
  if (rootViewController) addChild(std::move(rootViewController));
}

void UINavigationController::setViewControllers(
    std::vector<std::shared_ptr<UIViewController>> viewControllers, bool) {
  replaceChildren(*this, std::move(viewControllers));
  showTop();
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
  return children().empty() ? nullptr : children().back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
  if (auto presented = presentedViewController()) return presented;
  return topViewController();
}

void UINavigationController::pushViewController(std::shared_ptr<UIViewController> viewController,
                                                bool) {
  // A null controller is ignored and nothing is shown anew.
  if (!viewController) return;
  addChild(std::move(viewController));
  showTop();
}

std::shared_ptr<UIViewController> UINavigationController::popViewController(bool) {
  // The root always stays: a stack [A] returns null, while [A, B] pops B, shows A and returns B.
  if (children().size() < 2) return nullptr;
  auto top = children().back();
  // The view is detached here because once `top` has left the children, show() no longer looks at
  // it.
  if (top->isViewLoaded() && top->viewIfLoaded()->superview() == viewIfLoaded().get()) {
    top->viewIfLoaded()->removeFromSuperview();
  }
  top->removeFromParent();
  showTop();
  return top;
}

void UINavigationController::loadView() { loadFillingView(*this); }

void UINavigationController::viewDidLoad() { showTop(); }

void UINavigationController::showTop() { show(*this, topViewController().get()); }

void UITabBarController::setViewControllers(
    std::vector<std::shared_ptr<UIViewController>> viewControllers, bool) {
  replaceChildren(*this, std::move(viewControllers));
  // For example, with index 2 selected, a new list of two controllers resets it to 0, a list of
  // three keeps 2, and an empty list gives NSNotFound.
  if (children().empty()) {
    selectedIndex_ = NSNotFound;
  } else if (selectedIndex_ == NSNotFound || selectedIndex_ >= children().size()) {
    selectedIndex_ = 0;
  }
  showSelected();
}

void UITabBarController::setSelectedIndex(std::size_t index) {
  // NSNotFound is also out of range, so it cannot be selected this way.
  if (index >= children().size()) return;
  selectedIndex_ = index;
  showSelected();
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
  // NSNotFound is the largest size_t, so it fails this test and gives null.
  return selectedIndex_ < children().size() ? children()[selectedIndex_] : nullptr;
}

void UITabBarController::setSelectedViewController(
    const std::shared_ptr<UIViewController>& viewController) {
  // Controllers are matched by pointer, not by content.
  auto it = std::find(children().begin(), children().end(), viewController);
  if (it != children().end()) setSelectedIndex(static_cast<std::size_t>(it - children().begin()));
}

void UITabBarController::loadView() { loadFillingView(*this); }

void UITabBarController::viewDidLoad() { showSelected(); }

void UITabBarController::showSelected() { show(*this, selectedViewController().get()); }

void UISplitViewController::setViewControllers(
    std::vector<std::shared_ptr<UIViewController>> viewControllers) {
  replaceChildren(*this, std::move(viewControllers));
  showLast();
}

void UISplitViewController::loadView() { loadFillingView(*this); }

void UISplitViewController::viewDidLoad() { showLast(); }

void UISplitViewController::showLast() {
  // This is the collapsed layout: for [primary, secondary] the secondary is shown.
  show(*this, children().empty() ? nullptr : children().back().get());
}

}  // namespace platform
