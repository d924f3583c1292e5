// Stacks, spacers and the empty view.
#pragma once

#include <optional>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

// The stack spacing between two views when a stack sets none; next to a Spacer it is 0.
inline constexpr double defaultSpacing = 8;

// Children top to bottom. A stack offers its height to its children from the least flexible to
// the most (spacers last, after every other child has chosen), each child getting an equal share
// of what is left; it is as tall as its children and spacing, and as wide as its widest child.
// `spacing` none uses defaultSpacing between views and none next to spacers. Value type like View.
class VStack : public View {
 public:
  explicit VStack(std::vector<View> content);
  VStack(HorizontalAlignment alignment, std::vector<View> content);
  VStack(std::optional<double> spacing, std::vector<View> content);
  VStack(HorizontalAlignment alignment, std::optional<double> spacing, std::vector<View> content);
};

// Children leading to trailing; the horizontal counterpart of VStack. With a text-baseline
// alignment the children line up on their first or last text baseline. Value type like View.
class HStack : public View {
 public:
  explicit HStack(std::vector<View> content);
  HStack(VerticalAlignment alignment, std::vector<View> content);
  HStack(std::optional<double> spacing, std::vector<View> content);
  HStack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<View> content);
};

// Children on top of one another, later ones above: each is offered the stack's proposal and
// placed by `alignment`; the stack is as large as the union of its aligned children.
// Value type like View.
class ZStack : public View {
 public:
  explicit ZStack(std::vector<View> content);
  ZStack(Alignment alignment, std::vector<View> content);
};

// Flexible space along the axis of its stack (both axes outside a stack), never shorter than
// `minLength` (none means defaultSpacing). Across the stack it takes no space. Value type like
// View.
class Spacer : public View {
 public:
  explicit Spacer(std::optional<double> minLength = std::nullopt);
};

// Nothing: no size, no drawing, and stacks give it no spacing. Value type like View.
class EmptyView : public View {
 public:
  EmptyView() = default;
};

}  // namespace platform::ui
