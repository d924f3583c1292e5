// Views: rectangles of the screen with a background and subviews.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/color.h"
#include "platform/uikit/geometry.h"

namespace platform {

class UIWindow;

// A rectangle of the screen: it fills its bounds with its background colour (none: clear) and
// shows its subviews above that, in order, each placed by its frame in this view's coordinates.
// A main-thread object, as on the phone: make, change and read views on the main thread only.
// A view owns its subviews (shared ownership); its link to its superview is a plain back
// reference that the superview clears when it lets go of the view or goes away.
class UIView {
 public:
  explicit UIView(CGRect frame = {});
  virtual ~UIView();
  UIView(const UIView&) = delete;
  UIView& operator=(const UIView&) = delete;

  // The view's rectangle in its superview's coordinates.
  CGRect frame() const { return frame_; }
  // Moves and sizes the view; a new size asks for layout (setNeedsLayout()).
  void setFrame(const CGRect& frame);
  // The view's own rectangle: at the origin, with the frame's size.
  CGRect bounds() const { return {{0, 0}, frame_.size}; }

  const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<UIColor> color) { backgroundColor_ = std::move(color); }
  // Opacity of the view and everything in it, 0 to 1 (values outside are clamped).
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  // A hidden view and its subviews are not drawn.
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  // The radius of the view's rounded corners (its layer's corner radius); 0 for square ones.
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius < 0 ? 0 : radius; }
  // Whether subviews are cut to the view's (rounded) bounds.
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
  // A name for tests and tools to find the view by; empty by default.
  const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::string identifier) {
    accessibilityIdentifier_ = std::move(identifier);
  }

  // The subviews, bottom first.
  const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
  // The view this one is a subview of, or nullptr.
  UIView* superview() const { return superview_; }
  // Puts `view` above the other subviews, taking it from its old superview. Adding the view
  // itself or one of its ancestors is refused (and logged), as is a null view.
  void addSubview(std::shared_ptr<UIView> view);
  // Puts `view` among the subviews at `index` (clamped to the end), as addSubview() does.
  void insertSubview(std::shared_ptr<UIView> view, std::size_t index);
  // Takes the view out of its superview; nothing when it has none.
  void removeFromSuperview();
  // Whether this view is `view` or lies inside it (among its subviews, at any depth).
  bool isDescendant(const UIView& view) const;
  // The window at the top of the view's superview chain, or nullptr when it is in none.
  UIWindow* window() const;

  // `rect` in this view's coordinates, expressed in `view`'s coordinates; nullptr stands for
  // the top of this view's hierarchy (its window when it has one). Both views should share a
  // hierarchy; otherwise the answer is in the top view's coordinates.
  CGRect convert(const CGRect& rect, const UIView* view) const;

  // Asks for layoutSubviews() at the next layoutIfNeeded() of this view or an ancestor.
  void setNeedsLayout() { needsLayout_ = true; }
  bool needsLayout() const { return needsLayout_; }
  // Lays out this view when it asked for it, then its subviews, top down (the drawing pass and
  // tests call it; the phone does it before each screen update).
  void layoutIfNeeded();
  // Places the subviews; the base class does nothing. Overrides may add and remove subviews.
  virtual void layoutSubviews();

 private:
  void detach(UIView& child);
  CGPoint originInRoot(const UIView** root) const;

  CGRect frame_;
  std::optional<UIColor> backgroundColor_;
  double alpha_ = 1;
  bool hidden_ = false;
  double cornerRadius_ = 0;
  bool clipsToBounds_ = false;
  std::string accessibilityIdentifier_;
  std::vector<std::shared_ptr<UIView>> subviews_;
  UIView* superview_ = nullptr;
  bool needsLayout_ = true;
};

}  // namespace platform
