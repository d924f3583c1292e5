// Colours and gradients: what views fill, stroke and tint with.
#pragma once

#include <variant>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

// An sRGB colour with components from 0 to 1, not premultiplied. A plain value, safe to copy
// between threads. Used as a view it fills all the space it is offered.
struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;

  constexpr Color() = default;
  constexpr Color(double red, double green, double blue, double opacity = 1)
      : red(red), green(green), blue(blue), alpha(opacity) {}
  // This colour with its opacity multiplied by `factor`.
  constexpr Color opacity(double factor) const { return {red, green, blue, alpha * factor}; }

  static const Color black, white, clear;
  bool operator==(const Color&) const = default;
};
inline constexpr Color Color::black{0, 0, 0};
inline constexpr Color Color::white{1, 1, 1};
inline constexpr Color Color::clear{0, 0, 0, 0};

// Colours placed along a line from 0 to 1.
struct Gradient {
  struct Stop {
    Color color;
    double location = 0;
    bool operator==(const Stop&) const = default;
  };
  std::vector<Stop> stops;
  bool operator==(const Gradient&) const = default;
};

// A gradient drawn along the line from `startPoint` to `endPoint`, both in the unit square of the
// area it fills; colours before the first stop and after the last continue flat. A plain value;
// used as a view it fills all the space it is offered.
struct LinearGradient {
  Gradient gradient;
  UnitPoint startPoint = UnitPoint::top;
  UnitPoint endPoint = UnitPoint::bottom;

  LinearGradient(Gradient gradient, UnitPoint startPoint, UnitPoint endPoint)
      : gradient(std::move(gradient)), startPoint(startPoint), endPoint(endPoint) {}
  LinearGradient(std::vector<Gradient::Stop> stops, UnitPoint startPoint, UnitPoint endPoint)
      : gradient{std::move(stops)}, startPoint(startPoint), endPoint(endPoint) {}
  bool operator==(const LinearGradient&) const = default;
};

// What a shape is filled or stroked with.
using ShapeStyle = std::variant<Color, LinearGradient>;

}  // namespace platform::ui
