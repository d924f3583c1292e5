// Points, sizes, rectangles, edges and alignments of the declarative UI layer. All lengths are in
// points; a renderer turns points into pixels with its scale.
#pragma once

#include <limits>
#include <optional>

namespace platform::ui {

// The unbounded length: a frame's maxWidth/maxHeight of `infinity` takes all the space offered.
inline constexpr double infinity = std::numeric_limits<double>::infinity();

// Plain values; safe to copy between threads.
struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

// A rectangle by its top-left corner and size.
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;

  double minX() const { return x; }
  double midX() const { return x + width / 2; }
  double maxX() const { return x + width; }
  double minY() const { return y; }
  double midY() const { return y + height / 2; }
  double maxY() const { return y + height; }
  Point origin() const { return {x, y}; }
  Size size() const { return {width, height}; }
  bool operator==(const Rect&) const = default;
};

// What a parent offers a child during layout. A missing dimension asks for the child's ideal size
// in it, 0 for its smallest and `infinity` for its largest.
struct ProposedViewSize {
  std::optional<double> width, height;
  bool operator==(const ProposedViewSize&) const = default;
};

// A point in a view's own unit square: (0, 0) is the top-leading corner, (1, 1) bottom-trailing.
struct UnitPoint {
  double x = 0, y = 0;

  static const UnitPoint topLeading, top, topTrailing, leading, center, trailing, bottomLeading,
      bottom, bottomTrailing;
  bool operator==(const UnitPoint&) const = default;
};
inline constexpr UnitPoint UnitPoint::topLeading{0, 0};
inline constexpr UnitPoint UnitPoint::top{0.5, 0};
inline constexpr UnitPoint UnitPoint::topTrailing{1, 0};
inline constexpr UnitPoint UnitPoint::leading{0, 0.5};
inline constexpr UnitPoint UnitPoint::center{0.5, 0.5};
inline constexpr UnitPoint UnitPoint::trailing{1, 0.5};
inline constexpr UnitPoint UnitPoint::bottomLeading{0, 1};
inline constexpr UnitPoint UnitPoint::bottom{0.5, 1};
inline constexpr UnitPoint UnitPoint::bottomTrailing{1, 1};

// One edge of a rectangle. Text runs left to right here, so leading is left.
enum class Edge : unsigned { top = 1, leading = 2, bottom = 4, trailing = 8 };

// A set of edges, e.g. `Edge::top | Edge::bottom` or `EdgeSet::horizontal`.
struct EdgeSet {
  unsigned bits = 0;

  constexpr EdgeSet(Edge edge) : bits(static_cast<unsigned>(edge)) {}  // NOLINT: implicit
  constexpr explicit EdgeSet(unsigned edgeBits) : bits(edgeBits) {}
  constexpr bool contains(Edge edge) const { return bits & static_cast<unsigned>(edge); }

  static const EdgeSet all, horizontal, vertical;
};
inline constexpr EdgeSet EdgeSet::all{15u};
inline constexpr EdgeSet EdgeSet::horizontal{10u};
inline constexpr EdgeSet EdgeSet::vertical{5u};

constexpr EdgeSet operator|(EdgeSet a, EdgeSet b) { return EdgeSet(a.bits | b.bits); }
constexpr EdgeSet operator|(Edge a, Edge b) { return EdgeSet(a) | EdgeSet(b); }

// Insets on each edge; negative values grow the rectangle instead.
struct EdgeInsets {
  double top = 0, leading = 0, bottom = 0, trailing = 0;
  bool operator==(const EdgeInsets&) const = default;
};

// Where children line up across a vertical stack, and horizontally in frames and z-stacks.
enum class HorizontalAlignment { leading, center, trailing };

// Where children line up across a horizontal stack, and vertically in frames and z-stacks. The
// text baselines are those of a view's first or last line of text; a view without text has its
// baselines at its bottom edge.
enum class VerticalAlignment { top, center, bottom, firstTextBaseline, lastTextBaseline };

// A two-axis alignment for frames, z-stacks and backgrounds.
struct Alignment {
  HorizontalAlignment horizontal = HorizontalAlignment::center;
  VerticalAlignment vertical = VerticalAlignment::center;

  static const Alignment topLeading, top, topTrailing, leading, center, trailing, bottomLeading,
      bottom, bottomTrailing;
  bool operator==(const Alignment&) const = default;
};
inline constexpr Alignment Alignment::topLeading{HorizontalAlignment::leading,
                                                 VerticalAlignment::top};
inline constexpr Alignment Alignment::top{HorizontalAlignment::center, VerticalAlignment::top};
inline constexpr Alignment Alignment::topTrailing{HorizontalAlignment::trailing,
                                                  VerticalAlignment::top};
inline constexpr Alignment Alignment::leading{HorizontalAlignment::leading,
                                              VerticalAlignment::center};
inline constexpr Alignment Alignment::center{HorizontalAlignment::center,
                                             VerticalAlignment::center};
inline constexpr Alignment Alignment::trailing{HorizontalAlignment::trailing,
                                               VerticalAlignment::center};
inline constexpr Alignment Alignment::bottomLeading{HorizontalAlignment::leading,
                                                    VerticalAlignment::bottom};
inline constexpr Alignment Alignment::bottom{HorizontalAlignment::center,
                                             VerticalAlignment::bottom};
inline constexpr Alignment Alignment::bottomTrailing{HorizontalAlignment::trailing,
                                                     VerticalAlignment::bottom};

}  // namespace platform::ui
