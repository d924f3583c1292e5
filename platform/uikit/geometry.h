// Points, sizes, rectangles and edge insets of UIKit. All lengths are in points.
#pragma once

#include <algorithm>

namespace platform {

// Plain values; safe to copy between threads.
struct CGPoint {
  double x = 0, y = 0;
  bool operator==(const CGPoint&) const = default;
};

struct CGSize {
  double width = 0, height = 0;
  bool operator==(const CGSize&) const = default;
};

// A rectangle by its top-left corner and size (y grows downwards, as on the phone's screen).
struct CGRect {
  CGPoint origin;
  CGSize size;

  constexpr CGRect() = default;
  constexpr CGRect(double x, double y, double width, double height)
      : origin{x, y}, size{width, height} {}
  constexpr CGRect(CGPoint origin, CGSize size) : origin(origin), size(size) {}

  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

  // Whether the two rectangles share some area (an empty rectangle meets nothing).
  bool intersects(const CGRect& other) const {
    return !isEmpty() && !other.isEmpty() && minX() < other.maxX() && other.minX() < maxX() &&
           minY() < other.maxY() && other.minY() < maxY();
  }

  bool operator==(const CGRect&) const = default;
};

// Distances inward from each edge of a rectangle.
struct UIEdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const UIEdgeInsets&) const = default;
};

// `rect` made smaller by `insets` on each edge; a side never goes below zero.
inline CGRect inset(const CGRect& rect, const UIEdgeInsets& insets) {
  return {rect.origin.x + insets.left, rect.origin.y + insets.top,
          std::max(0.0, rect.size.width - insets.left - insets.right),
          std::max(0.0, rect.size.height - insets.top - insets.bottom)};
}

}  // namespace platform
