// Shapes.
#pragma once

#include "platform/ui/view.h"

namespace platform::ui {

// The largest circle centred in the space the view takes; it takes the space it is offered (10 by
// 10 points where a dimension is missing). Without fill() or stroke() it is filled with the
// environment's foreground colour. Value type like View.
class Circle : public View {
 public:
  Circle();

  // The circle filled with `style`.
  View fill(const ShapeStyle& style) const;
  // The circle's outline drawn with `style`, `lineWidth` points wide and centred on the outline.
  View stroke(const ShapeStyle& style, double lineWidth = 1) const;
};

}  // namespace platform::ui
