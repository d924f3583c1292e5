// Values a view inherits from the views around it: the colour scheme, the foreground colour, the
// font and text settings.
#pragma once

#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/font.h"

namespace platform::ui {

enum class ColorScheme { light, dark };

// The environment a view is laid out and drawn in. A plain value, safe to copy between threads.
// Modifiers such as View::foregroundColor() or View::environment() change it for a subtree.
struct EnvironmentValues {
  // Light or dark appearance; images with a dark variant take it in the dark scheme.
  ColorScheme colorScheme = ColorScheme::light;
  // Colour of text and template images; none means the primary colour of the scheme.
  std::optional<Color> foregroundColor;
  // Font of text; none means Font::body.
  std::optional<Font> font;
  TextAlignment multilineTextAlignment = TextAlignment::leading;
  // Most lines a text shows; none means as many as it needs.
  std::optional<int> lineLimit;

  // Black in the light scheme, white in the dark one.
  Color primaryColor() const {
    return colorScheme == ColorScheme::dark ? Color::white : Color::black;
  }
  bool operator==(const EnvironmentValues&) const = default;
};

}  // namespace platform::ui
