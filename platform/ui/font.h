// Fonts and text alignment for Text views.
#pragma once

namespace platform::ui {

// The system font (Inter here) at a size in points and a weight. A plain value, safe to copy
// between threads.
struct Font {
  enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

  double size = 17;
  Weight weight = Weight::regular;

  // The system font at `size` points and `weight`.
  static constexpr Font system(double size, Weight weight = Weight::regular) {
    return Font{size, weight};
  }
  // The default font of text that sets none: 17 points, regular.
  static const Font body;

  bool operator==(const Font&) const = default;
};
inline constexpr Font Font::body{17, Font::Weight::regular};

// How the lines of a multi-line text line up with each other.
enum class TextAlignment { leading, center, trailing };

}  // namespace platform::ui
