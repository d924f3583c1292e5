// Drawing a UIKit view hierarchy into an image, as the screen shows it. Library
// platform_uikit_drawing (on platform_ui, so the core platform library stays free of cairo).
#pragma once

#include <optional>

#include "platform/ui/layout.h"
#include "platform/ui/renderer.h"
#include "platform/uikit/ui_view.h"

namespace platform {

// Lays `view` out (layoutIfNeeded()) and describes what it shows as a laid-out tree in its own
// coordinates (its frame's origin at 0, 0): one node per shown view, kind "UIView" (or
// "UIWindow", "UILabel"), tagged with the view's accessibility identifier; its background as a
// rectangle with the view's corner radius, a label's text as a child node of kind "Text".
// Hidden subviews (not `view` itself: a window is hidden until shown) and fully transparent
// views are left out with everything inside them; alpha is
// multiplied into the colours; clipsToBounds cuts a view's subviews to its rounded bounds.
// A label's lines are centred vertically in its bounds; with adjustsFontSizeToFitWidth the font
// shrinks (to 0.5-point precision) until the text fits. Runs on the main thread, like the views.
ui::LayoutTree viewHierarchyLayout(UIView& view);

// Draws `view` and its subviews at `scale` pixels per point (the screen's 3 by default). A window
// is drawn over black, as the screen shows it; any other view over transparency. None when the
// view's size is empty or too large for an image. Runs on the main thread.
std::optional<ui::RenderedImage> drawViewHierarchy(UIView& view, double scale = 3);

}  // namespace platform
