// Labels: views that show a text.
#pragma once

#include <optional>
#include <string>

#include "platform/uikit/color.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_view.h"

namespace platform {

// How the lines of a text line up; natural is left here (texts run left to right).
enum class NSTextAlignment { left = 0, center = 1, right = 2, justified = 3, natural = 4 };

// A view that shows a text in its bounds: wrapped at word boundaries to the bounds' width, at
// most numberOfLines lines (0: any number), the block of lines centred vertically, cut-off text
// ending in "…". With adjustsFontSizeToFitWidth the drawing shrinks the font, down to
// minimumScaleFactor of its size (0: as far as needed), until the lines fit the bounds. The
// drawing itself lives in the UIKit drawing library (platform/uikit/drawing). A main-thread
// object, like every view.
class UILabel : public UIView {
 public:
  explicit UILabel(CGRect frame = {}) : UIView(frame) {}

  // The text; none shows nothing.
  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text) { text_ = std::move(text); }
  // The system font at 17 points unless set.
  const UIFont& font() const { return font_; }
  void setFont(const UIFont& font) { font_ = font; }
  // Black unless set.
  const UIColor& textColor() const { return textColor_; }
  void setTextColor(const UIColor& color) { textColor_ = color; }
  NSTextAlignment textAlignment() const { return textAlignment_; }
  void setTextAlignment(NSTextAlignment alignment) { textAlignment_ = alignment; }
  // Most lines shown; 1 unless set, 0 for no limit (negative values count as 0).
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines) { numberOfLines_ = lines < 0 ? 0 : lines; }
  // Whether the font shrinks so that the text fits; false unless set.
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSizeToFitWidth_ = adjusts; }
  // The smallest font scale shrinking may reach, 0 to 1; 0 (the default) sets no floor.
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double factor);

 private:
  std::optional<std::string> text_;
  UIFont font_ = UIFont::systemFont(UIFont::labelFontSize);
  UIColor textColor_ = UIColor::black();
  NSTextAlignment textAlignment_ = NSTextAlignment::natural;
  int numberOfLines_ = 1;
  bool adjustsFontSizeToFitWidth_ = false;
  double minimumScaleFactor_ = 0;
};

inline void UILabel::setMinimumScaleFactor(double factor) {
  minimumScaleFactor_ = factor < 0 ? 0 : (factor > 1 ? 1 : factor);
}

}  // namespace platform
