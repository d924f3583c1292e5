// Text views.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/layout.h"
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

// A text's extent as the renderer lays out a TextDrawing.
struct TextMeasurement {
  Size size;
  int lineCount = 0;
  // The bottom of each line from the top, in order.
  std::vector<double> lineBottoms;
  // Characters that no installed font has a glyph for (the renderer draws them as boxes).
  int unknownGlyphs = 0;
};

// Measures `text` (its string, font, wrap width and line cap; the colour plays no part) exactly
// as render() will lay it out. Runs on the caller's thread.
TextMeasurement measureText(const TextDrawing& text);

// The length of the first `count` paragraphs of `utf8` as the renderer splits paragraphs ("\n",
// "\r", "\r\n" or U+2029 ends one), without the separator after the last of them; all of `utf8`
// when it has no more. Each paragraph takes a line at least, so a text of more paragraphs than
// can show may be cut there before it is laid out.
std::size_t leadingParagraphsLength(std::string_view utf8, int count);

}  // namespace platform::ui
