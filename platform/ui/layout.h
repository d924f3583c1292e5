// The layout pass: sizes and places a view tree in a canvas and gives back the laid-out tree, which
// the renderer draws and tests inspect.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/environment_values.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

namespace platform::ui {

namespace detail {
class ImageAsset;
}

// A filled or stroked area: a Color or LinearGradient view (a rectangle) or a Circle.
struct ShapeDrawing {
  enum class Shape { rectangle, circle };
  Shape shape = Shape::rectangle;
  ShapeStyle style;
  // Set for a stroke: the line width in points.
  std::optional<double> lineWidth;
  // A rectangle's corner radius in points (0: square corners).
  double cornerRadius = 0;
};

// A text as laid out: its string, font and colour, and the wrap width and line cap it was
// measured with (the renderer lays it out the same way).
struct TextDrawing {
  std::string string;
  Font font;
  Color color;
  TextAlignment alignment = TextAlignment::leading;
  std::optional<double> wrapWidth;
  std::optional<int> maxLines;
};

// An image: the name it was asked for, the asset found for it (null when missing), and the tint
// of a template image.
struct ImageDrawing {
  std::string name;
  std::shared_ptr<const detail::ImageAsset> asset;
  std::optional<Color> templateTint;
};

// One laid-out view. Modifiers that only change the environment or tag a view add no node. A
// plain value; use a tree on one thread at a time (the image assets it holds are drawn unlocked).
struct LayoutNode {
  // What made the node: "VStack", "HStack", "ZStack", "Spacer", "Text", "Image", "Circle",
  // "Color", "LinearGradient", "GeometryReader", "EmptyView", or a modifier: "frame", "padding",
  // "offset", "aspectRatio", "fixedSize", "background".
  std::string kind;
  // The tag given with View::id(), or empty.
  std::string id;
  // Where the view lies in the canvas, in points (an offset moves its content, not itself).
  Rect frame;
  // What the node itself draws, beneath its children; containers and modifiers draw nothing.
  std::variant<std::monostate, ShapeDrawing, TextDrawing, ImageDrawing> drawing;
  // Drawn in order, each above the ones before; a background comes before the content.
  std::vector<LayoutNode> children;
  // Set: the node's drawing and its children are cut to its frame, with corners of this radius.
  std::optional<double> clipCornerRadius;

  const ShapeDrawing* shape() const { return std::get_if<ShapeDrawing>(&drawing); }
  const TextDrawing* text() const { return std::get_if<TextDrawing>(&drawing); }
  const ImageDrawing* image() const { return std::get_if<ImageDrawing>(&drawing); }

  // The first node, depth first from this one, tagged `identifier`, or nullptr.
  const LayoutNode* find(std::string_view identifier) const;
  // Every node of this subtree, depth first from this one, whose kind is `kind`.
  std::vector<const LayoutNode*> findAll(std::string_view kind) const;
};

struct LayoutOptions {
  // The environment at the root (light scheme, default font and colours unless set).
  EnvironmentValues environment;
};

// A laid-out view tree: the canvas size and the root node. A plain value, used on one thread at a
// time like its nodes.
struct LayoutTree {
  Size size;
  LayoutNode root;

  const LayoutNode* find(std::string_view identifier) const { return root.find(identifier); }
};

// Offers `view` the canvas `size` and centres it in the canvas. Image assets are read here (from
// the main bundle) and held by the tree. Runs on the caller's thread; never fails (missing assets
// draw nothing).
LayoutTree layout(const View& view, Size size, const LayoutOptions& options = {});

}  // namespace platform::ui
