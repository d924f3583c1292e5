// Internal to platform/ui: the node behind a View, and what a layout pass carries along.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/environment_values.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image_asset.h"
#include "platform/ui/layout.h"
#include "platform/ui/text_engine.h"

namespace platform::ui::detail {

enum class Axis { horizontal, vertical };

// A child's chosen size and, for views with text, the baselines of its first and last line
// (from its top edge). A view without text has its baselines at its bottom.
struct Dimensions {
  Dimensions(Size size = {}, std::optional<double> firstBaseline = std::nullopt,
             std::optional<double> lastBaseline = std::nullopt)
      : size(size), firstBaseline(firstBaseline), lastBaseline(lastBaseline) {}

  Size size;
  std::optional<double> firstBaseline, lastBaseline;

  double first() const { return firstBaseline.value_or(size.height); }
  double last() const { return lastBaseline.value_or(size.height); }
};

// The environment during layout: the public values plus the axis of the stack a view sits in
// (which tells a Spacer where to grow).
struct LayoutEnv {
  EnvironmentValues values;
  std::optional<Axis> stackAxis;
  bool operator==(const LayoutEnv&) const = default;
};

// What one layout pass shares: measurements already made, the text engine and the images read.
// Used by one pass on one thread.
class LayoutContext {
 public:
  TextEngine& text() { return text_; }
  // The asset for `name` in `scheme` (its dark variant first in the dark scheme), read once per
  // pass; nullptr when the bundle has none or it cannot be read.
  std::shared_ptr<const ImageAsset> image(const std::string& name, ColorScheme scheme);
  // Keeps a view made during the pass alive until the pass ends, so node addresses stay unique.
  const View& keep(View view);

  struct MeasureKey {
    const ViewNode* node;
    ProposedViewSize proposal;
    LayoutEnv env;
    bool operator==(const MeasureKey&) const = default;
  };
  struct MeasureKeyHash {
    std::size_t operator()(const MeasureKey& key) const;
  };
  std::unordered_map<MeasureKey, Dimensions, MeasureKeyHash> measured;

 private:
  TextEngine text_;
  std::unordered_map<std::string, std::shared_ptr<const ImageAsset>> images_;
  std::deque<View> kept_;
};

// The node behind a View. Immutable once made, so views share nodes freely.
class ViewNode {
 public:
  virtual ~ViewNode() = default;

  // The size this view chooses when offered `proposal`. Must depend only on its arguments.
  virtual Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                             LayoutContext& context) const = 0;
  // Lays the view out for `proposal` with its top-left corner at `origin` (canvas coordinates),
  // filling `out` (and its children).
  virtual void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
                     LayoutContext& context, LayoutNode& out) const = 0;

  // EmptyView: skipped by stacks, spacing included.
  virtual bool isEmpty() const { return false; }
  // Spacer: no default spacing next to it; sized after its siblings.
  virtual bool isSpacer() const { return false; }
};

// measure() through the pass's memo.
Dimensions measure(const ViewNode& node, const ProposedViewSize& proposal, const LayoutEnv& env,
                   LayoutContext& context);

// Nodes other files make.
std::shared_ptr<const ViewNode> makeEmptyNode();
std::shared_ptr<const ViewNode> makeFillNode(ShapeStyle style);

// The size of a view that takes whatever it is offered: 10 points where a dimension is missing.
inline Size greedySize(const ProposedViewSize& proposal) {
  return {proposal.width.value_or(10), proposal.height.value_or(10)};
}

// Where an alignment guide lies in a view of `dimensions`.
inline double guide(HorizontalAlignment alignment, const Dimensions& dimensions) {
  switch (alignment) {
    case HorizontalAlignment::leading:
      return 0;
    case HorizontalAlignment::center:
      return dimensions.size.width / 2;
    case HorizontalAlignment::trailing:
      return dimensions.size.width;
  }
  return 0;
}
inline double guide(VerticalAlignment alignment, const Dimensions& dimensions) {
  switch (alignment) {
    case VerticalAlignment::top:
      return 0;
    case VerticalAlignment::center:
      return dimensions.size.height / 2;
    case VerticalAlignment::bottom:
      return dimensions.size.height;
    case VerticalAlignment::firstTextBaseline:
      return dimensions.first();
    case VerticalAlignment::lastTextBaseline:
      return dimensions.last();
  }
  return 0;
}

// Where a child of `child` dimensions goes inside a box of `box` size aligned by `alignment`
// (text-baseline alignments put it at the top).
inline Point alignedPosition(Alignment alignment, Size box, const Dimensions& child) {
  double fx = alignment.horizontal == HorizontalAlignment::leading    ? 0
              : alignment.horizontal == HorizontalAlignment::trailing ? 1
                                                                      : 0.5;
  double fy = alignment.vertical == VerticalAlignment::center   ? 0.5
              : alignment.vertical == VerticalAlignment::bottom ? 1
                                                                : 0;
  return {(box.width - child.size.width) * fx, (box.height - child.size.height) * fy};
}

// A child's baselines seen from its parent, when the child sits `dy` below the parent's top.
inline Dimensions shifted(Size size, const Dimensions& child, double dy) {
  Dimensions result(size);
  if (child.firstBaseline) result.firstBaseline = *child.firstBaseline + dy;
  if (child.lastBaseline) result.lastBaseline = *child.lastBaseline + dy;
  return result;
}

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }

}  // namespace platform::ui::detail
