// View controllers: the owners of a screen's view, its child controllers and the controllers it
// presents modally.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/ui_view.h"

namespace platform {

class Bundle;
class NSCoder;

// How a presented controller covers the screen; the raw values are the platform's. automatic is
// a page sheet: a card from 10 points below the status bar to the bottom of the window, with
// rounded corners, over a dimmed presenter.
enum class UIModalPresentationStyle : long {
  automatic = -2,
  fullScreen = 0,
  pageSheet = 1,
};

// Owns one view (loaded on first use), its child controllers, and the controller it presents
// modally. Presentation follows the phone: the presenter is the outermost ancestor of the
// controller asked to present (its presentation context), which must be shown in a window; a
// context that already presents, or whose presented controller is being dismissed, refuses
// another (logged). Completions run on the main queue once the change is done; an animated
// dismissal keeps the controller "being dismissed" until the main queue has turned once.
// A main-thread object, as on the phone; controllers are shared-owned: a controller owns its
// children and the controller it presents, and the back references (parent, presenting) are
// cleared when the owner lets go.
class UIViewController {
 public:
  UIViewController();
  // The platform's interface-file constructor; no interface files exist here, so both are
  // ignored and the controller is made as with the plain constructor.
  UIViewController(std::optional<std::string> nibName, const Bundle* bundle);
  // Made from an archive; the base class reads nothing from it.
  explicit UIViewController(const NSCoder& coder);
  virtual ~UIViewController();
  UIViewController(const UIViewController&) = delete;
  UIViewController& operator=(const UIViewController&) = delete;

  // The controller's view, loaded first when it is not yet: loadView() then viewDidLoad().
  const std::shared_ptr<UIView>& view();
  bool isViewLoaded() const { return view_ != nullptr; }
  // The view when loaded, else null; never loads it.
  const std::shared_ptr<UIView>& viewIfLoaded() const { return view_; }
  // Replaces the view (nullptr unloads it; the next view() loads again).
  void setView(std::shared_ptr<UIView> view) { view_ = std::move(view); }
  // Makes the view; the base class makes a plain view of the main screen's size (no background).
  // Overrides call setView().
  virtual void loadView();
  // Called once the view is loaded; the base class does nothing.
  virtual void viewDidLoad();

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

  // The container controller this one is a child of, or nullptr.
  UIViewController* parent() const { return parent_; }
  // The child controllers, in the order added.
  const std::vector<std::shared_ptr<UIViewController>>& children() const { return children_; }
  // Makes `child` a child of this controller, taking it from its old parent. Adding this
  // controller or one of its ancestors is refused (logged).
  void addChild(std::shared_ptr<UIViewController> child);
  // Takes this controller out of its parent; nothing when it has none.
  void removeFromParent();

  UIModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
  void setModalPresentationStyle(UIModalPresentationStyle style) {
    modalPresentationStyle_ = style;
  }

  // Presents `viewControllerToPresent` modally over this controller's presentation context:
  // loads its view and shows it above the context's window content. Refused (logged, and
  // `completion` never runs) when the controller is null, already presented or a parent's
  // child, when the context is not in a window, or when the context already presents one.
  // `animated` changes nothing here. `completion` (may be empty) runs on the main queue.
  void present(std::shared_ptr<UIViewController> viewControllerToPresent, bool animated,
               std::function<void()> completion);
  // Dismisses the controller this one (or its nearest ancestor) presents, together with every
  // controller presented above it; when there is none, asks this controller's presenter to
  // dismiss it. Nothing happens when neither applies or a dismissal is already running.
  // `completion` (may be empty) runs on the main queue once the controllers are gone.
  void dismiss(bool animated, std::function<void()> completion);
  // The controller presented by this one or, failing that, by its nearest ancestor that
  // presents one; null when none does.
  std::shared_ptr<UIViewController> presentedViewController() const;
  // The controller that presents this one (or its nearest presented ancestor), or nullptr.
  UIViewController* presentingViewController() const;
  // Whether the controller is on its way out after an animated dismiss().
  bool isBeingDismissed() const { return beingDismissed_; }

 private:
  UIViewController* presentationContext();
  UIViewController* holderOfPresented() const;
  void finishDismissal();

  std::shared_ptr<UIView> view_;
  std::optional<std::string> title_;
  UIViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<UIViewController>> children_;
  UIModalPresentationStyle modalPresentationStyle_ = UIModalPresentationStyle::automatic;
  std::shared_ptr<UIViewController> presented_;
  UIViewController* presenting_ = nullptr;
  // The view holding a presented controller's view (and a page sheet's dimming) in the window.
  std::shared_ptr<UIView> presentationContainer_;
  bool beingDismissed_ = false;
  // Guards the main-queue steps against a controller that went away meanwhile.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
