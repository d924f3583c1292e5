// Text views.
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace platform::ui {

// A string shown verbatim in the environment's font (Font::body by default) and foreground colour
// (the scheme's primary colour by default). Offered a width it wraps at word boundaries (inside a
// word when a word alone is too wide) and is as wide as its widest line; offered no width (or
// infinity) it keeps to one line per paragraph. It shows at most the environment's line limit and
// at most the lines that fit in an offered height (always at least one), ending cut-off text with
// "…". Lines line up by the environment's multilineTextAlignment. Value type like View.
class Text : public View {
 public:
  explicit Text(std::string string);
};

}  // namespace platform::ui
