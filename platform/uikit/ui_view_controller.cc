/*
 * Manages view controllers. A parent owns its children, and a presentation context (the outermost
 * ancestor) owns at most one presented controller. That controller's view goes into a container
 * added to the window, either full screen or as a rounded sheet over a dimming view. Presented
 * controllers form a chain through presented_, with back links in presenting_. Dismissal marks the
 * whole chain above the holder, then finishDismissal() takes the containers out of the window top
 * down and breaks each link. Completions and animated dismissals run later on the main queue, and
 * alive_ lets a queued dismissal skip a destroyed holder.
 */
#include "platform/uikit/ui_view_controller.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/oslog/os_log.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_window.h"

namespace platform {

namespace {

// A page sheet starts this far below the window's top: a current phone's 54-point status bar
// and a 10-point gap through which the dimmed presenter shows.
constexpr double kSheetTop = 64;
constexpr double kSheetCornerRadius = 10;
const UIColor kDimming(0, 0, 0, 0.4);

void warn(const std::string& message) { OSLog("platform", "UIKit").log(OSLogType::error, message); }

std::string describe(const UIViewController* controller) {
  // Uses the dynamic type's name, whose form depends on the implementation.
  return controller ? std::string("<") + typeid(*controller).name() + ">" : "<null>";
}

UIViewController* outermost(UIViewController* controller) {
  while (controller->parent()) controller = controller->parent();
  return controller;
}

void runOnMain(std::function<void()> completion) {
  // The completion is always deferred to the main queue, never called inline; a null one is
  // ignored.
  if (completion) DispatchQueue::main().async(std::move(completion));
}

}  // namespace

UIViewController::UIViewController() = default;

UIViewController::UIViewController(std::optional<std::string>, const Bundle*) {}

UIViewController::UIViewController(const NSCoder&) {}

UIViewController::~UIViewController() {
  *alive_ = false;
  for (auto& child : children_) child->parent_ = nullptr;
  if (presented_) {
    // Takes every container of the presented chain out of the window, so none of them stays on
    // screen once this controller is gone.
    for (auto* c = presented_.get(); c; c = c->presented_.get()) {
      if (c->presentationContainer_) c->presentationContainer_->removeFromSuperview();
    }
    presented_->presenting_ = nullptr;
  }
}

const std::shared_ptr<UIView>& UIViewController::view() {
  if (!view_) {
    loadView();
    // If an overridden loadView() sets no view, the controller gets a screen-sized plain view;
    // viewDidLoad() runs once, after either case.
    if (!view_) view_ = std::make_shared<UIView>(UIScreen::main().bounds());
    viewDidLoad();
  }
  return view_;
}

void UIViewController::loadView() { view_ = std::make_shared<UIView>(UIScreen::main().bounds()); }

void UIViewController::viewDidLoad() {}

void UIViewController::addChild(std::shared_ptr<UIViewController> child) {
  if (!child) return warn("a null view controller cannot be added as a child");
  // Walking up from this controller refuses any child that is this controller or one of its
  // ancestors.
  for (UIViewController* c = this; c; c = c->parent_) {
    if (c == child.get()) return warn("a view controller cannot be its own descendant");
  }
  // Adding an existing child again is a no-op and keeps its place.
  if (child->parent_ == this) return;
  child->removeFromParent();
  child->parent_ = this;
  children_.push_back(std::move(child));
}

void UIViewController::removeFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const auto& c) { return c.get() == this; });
  // The link is cleared even when the parent's list does not hold this controller.
  parent_ = nullptr;
  if (it == siblings.end()) return;
  auto keep = std::move(*it);  // released once the list is consistent again
  siblings.erase(it);
}

UIViewController* UIViewController::presentationContext() { return outermost(this); }

// Searches this controller, then its ancestors, so a child reports the presentation its ancestor
// holds.
UIViewController* UIViewController::holderOfPresented() const {
  for (const UIViewController* c = this; c; c = c->parent_) {
    if (c->presented_) return const_cast<UIViewController*>(c);
  }
  return nullptr;
}

std::shared_ptr<UIViewController> UIViewController::presentedViewController() const {
  const UIViewController* holder = holderOfPresented();
  return holder ? holder->presented_ : nullptr;
}

UIViewController* UIViewController::presentingViewController() const {
  return outermost(const_cast<UIViewController*>(this))->presenting_;
}

void UIViewController::present(std::shared_ptr<UIViewController> viewControllerToPresent,
                               bool /*animated*/, std::function<void()> completion) {
  UIViewController* const presented = viewControllerToPresent.get();
  UIViewController* const context = presentationContext();
  const std::string attempt =
      "Attempt to present " + describe(presented) + " on " + describe(context);
  if (!presented) return warn(attempt + ": nothing to present");
  // Refuses a controller that is already presented, is some controller's child, or has a loaded
  // view already in a window.
  if (presented->presenting_ || presented->parent_ ||
      (presented->isViewLoaded() && presented->viewIfLoaded()->window())) {
    return warn(attempt + ", which is already shown elsewhere");
  }
  // isViewLoaded() avoids loading the context's view just to check for a window.
  UIWindow* window = context->isViewLoaded() ? context->viewIfLoaded()->window() : nullptr;
  if (!window) return warn(attempt + " whose view is not in the window hierarchy");
  if (context->presented_) {
    return warn(attempt + " which is already presenting " + describe(context->presented_.get()));
  }

  // The container covers the whole window, so the dimming view hides everything beneath.
  auto container = std::make_shared<UIView>(window->bounds());
  // Loads the presented view if needed, which runs loadView() and viewDidLoad().
  const auto& view = presented->view();
  if (presented->modalPresentationStyle_ == UIModalPresentationStyle::fullScreen) {
    view->setFrame(container->bounds());
    container->addSubview(view);
  } else {
    auto dimming = std::make_shared<UIView>(container->bounds());
    dimming->setBackgroundColor(kDimming);
    container->addSubview(dimming);
    const CGRect bounds = container->bounds();
    // Example: a 390×844 window gives a sheet at y 64, 390×780; a window under 64 points tall
    // gives a sheet of zero height.
    auto sheet = std::make_shared<UIView>(
        CGRect(0, kSheetTop, bounds.width(), std::max(0.0, bounds.height() - kSheetTop)));
    sheet->setCornerRadius(kSheetCornerRadius);
    sheet->setClipsToBounds(true);
    view->setFrame(sheet->bounds());
    sheet->addSubview(view);
    container->addSubview(sheet);
  }
  // Added last, the container sits above the window's other subviews.
  window->addSubview(container);
  presented->presentationContainer_ = std::move(container);
  presented->presenting_ = context;
  context->presented_ = std::move(viewControllerToPresent);
  runOnMain(std::move(completion));
}

void UIViewController::dismiss(bool animated, std::function<void()> completion) {
  UIViewController* holder = holderOfPresented();
  // When neither this controller nor its ancestors present anything, this dismisses the
  // presentation that shows this controller's outermost ancestor.
  if (!holder) holder = outermost(this)->presenting_;
  // A dismissal that is already pending makes a second call return without effect.
  if (!holder || holder->presented_->beingDismissed_) return;
  // Marks every controller in the chain, so a dismiss call from any of them is ignored meanwhile.
  for (auto* c = holder->presented_.get(); c; c = c->presented_.get()) c->beingDismissed_ = true;
  if (!animated) {
    holder->finishDismissal();
    return runOnMain(std::move(completion));
  }
  DispatchQueue::main().async(
      [holder, alive = std::weak_ptr<bool>(holder->alive_), completion = std::move(completion)] {
        if (auto flag = alive.lock(); flag && *flag) holder->finishDismissal();
        if (completion) completion();
      });
}

void UIViewController::finishDismissal() {
  std::vector<std::shared_ptr<UIViewController>> chain;
  // The chain is held as shared pointers, so each controller stays alive while its presenter's
  // link to it is reset.
  for (auto c = presented_; c; c = c->presented_) chain.push_back(c);
  // From the top down, so each container leaves the window after the ones above it.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    UIViewController& c = **it;
    if (c.presentationContainer_) {
      if (c.isViewLoaded()) c.viewIfLoaded()->removeFromSuperview();
      c.presentationContainer_->removeFromSuperview();
      c.presentationContainer_.reset();
    }
    c.beingDismissed_ = false;
    UIViewController* presenter = std::exchange(c.presenting_, nullptr);
    presenter->presented_.reset();
  }
}

}  // namespace platform
