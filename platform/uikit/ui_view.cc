/*
 * Keeps a tree of views. Each view owns its subviews through shared pointers and points back to
 * its superview with a raw pointer, which detach() and the destructor clear. insertSubview() is
 * the one path for adding, and it first takes the view out of any old superview. Layout runs top
 * down through layoutIfNeeded(), which calls layoutSubviews() only on views marked as needing it.
 * convert() maps rectangles by summing frame origins up to the root.
 */
#include "platform/uikit/ui_view.h"

#include <algorithm>

#include "platform/oslog/os_log.h"
#include "platform/uikit/ui_window.h"

namespace platform {

namespace {

void warn(const std::string& message) { OSLog("platform", "UIKit").log(OSLogType::error, message); }

}  // namespace

UIView::UIView(CGRect frame) : frame_(frame) {}

UIView::~UIView() {
  // Subviews can outlive this view through other owners, so their back pointers must not be left
  // pointing at it.
  for (auto& child : subviews_) child->superview_ = nullptr;
}

void UIView::setFrame(const CGRect& frame) {
  // Only a change of size asks for layout; a move alone does not.
  if (frame.size != frame_.size) needsLayout_ = true;
  frame_ = frame;
}

void UIView::setAlpha(double alpha) { alpha_ = std::clamp(alpha, 0.0, 1.0); }

void UIView::addSubview(std::shared_ptr<UIView> view) {
  insertSubview(std::move(view), subviews_.size());
}

void UIView::insertSubview(std::shared_ptr<UIView> view, std::size_t index) {
  if (!view) return warn("a null view cannot be added as a subview");
  // isDescendant() walks up from this view, so this refuses `view` when it is this view or one of
  // its ancestors, which would make a cycle.
  if (isDescendant(*view)) return warn("a view cannot be added to itself or to its subviews");
  if (view->superview_ == this) {
    const auto old = std::find(subviews_.begin(), subviews_.end(), view) - subviews_.begin();
    // Removing the view from its current slot shifts later slots down by one. Example:
    // addSubview(A) on [A, B, C, D] passes index 4, which becomes 3; after the detach, A goes to
    // the end, giving [B, C, D, A].
    if (static_cast<std::size_t>(old) < index) --index;
  }
  if (view->superview_) view->superview_->detach(*view);
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), std::move(view));
  subviews_[index]->superview_ = this;
  needsLayout_ = true;
}

void UIView::removeFromSuperview() {
  if (superview_) superview_->detach(*this);
}

void UIView::detach(UIView& child) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [&](const auto& view) { return view.get() == &child; });
  if (it == subviews_.end()) return;
  child.superview_ = nullptr;
  auto keep = std::move(*it);  // released after the vector is consistent again
  subviews_.erase(it);
}

bool UIView::isDescendant(const UIView& view) const {
  for (const UIView* v = this; v; v = v->superview_) {
    if (v == &view) return true;
  }
  return false;
}

UIWindow* UIView::window() const {
  const UIView* top = this;
  while (top->superview_) top = top->superview_;
  // Returns null when the top of the chain is not a UIWindow.
  return dynamic_cast<UIWindow*>(const_cast<UIView*>(top));
}

CGPoint UIView::originInRoot(const UIView** root) const {
  CGPoint origin;
  const UIView* v = this;
  // Frames are summed up to, but not including, the top view, so results are in the top view's own
  // coordinates.
  for (; v->superview_; v = v->superview_) {
    origin.x += v->frame_.origin.x;
    origin.y += v->frame_.origin.y;
  }
  // The top view's own frame places it on the screen; its coordinates start at its origin.
  *root = v;
  return origin;
}

CGRect UIView::convert(const CGRect& rect, const UIView* view) const {
  const UIView* root = nullptr;
  const CGPoint from = originInRoot(&root);
  CGRect out{{rect.origin.x + from.x, rect.origin.y + from.y}, rect.size};
  if (view) {
    const UIView* otherRoot = nullptr;
    const CGPoint to = view->originInRoot(&otherRoot);
    // When the two views have different roots, the result stays in this view's root coordinates.
    if (otherRoot == root) {
      out.origin.x -= to.x;
      out.origin.y -= to.y;
    }
  }
  return out;
}

void UIView::layoutIfNeeded() {
  if (needsLayout_) {
    needsLayout_ = false;
    layoutSubviews();
  }
  // layoutSubviews() may change the subviews; walk a copy so each view stays alive meanwhile.
  const auto children = subviews_;
  for (const auto& child : children) child->layoutIfNeeded();
}

void UIView::layoutSubviews() {}

}  // namespace platform
