// Platform colours in the declarative UI layer. Library platform_uikit_drawing: the bridge lives
// above both layers, so the UI layer knows nothing of UIKit.
#pragma once

#include "platform/ui/color.h"
#include "platform/uikit/color.h"

namespace platform {

// The declarative layer's colour with the same components as `color` (the phone's
// Color(uiColor:)). A plain value function, safe from any thread.
inline ui::Color uiColor(const UIColor& color) {
  return ui::Color(color.red(), color.green(), color.blue(), color.alpha());
}

}  // namespace platform
