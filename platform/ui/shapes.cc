/*
 * Implements the greedy shape views with a single ShapeNode type. It serves filled rectangles made
 * by makeFillNode (the Color and LinearGradient views) and circles made by Circle, either filled
 * or stroked. It measures and places as greedySize of the offer, so it takes the space it is
 * offered, and it records a ShapeDrawing for the renderer. A node built without a style uses the
 * environment's foreground colour, or the primary colour when none is set, chosen when the node is
 * placed.
 */
#include "platform/ui/shapes.h"

#include "platform/ui/view_node.h"

namespace platform::ui {
namespace detail {
namespace {

// A Color or LinearGradient view, or a Circle: takes what it is offered and paints it.
class ShapeNode : public ViewNode {
 public:
  ShapeNode(ShapeDrawing::Shape shape, std::optional<ShapeStyle> style,
            std::optional<double> lineWidth)
      : shape_(shape), style_(std::move(style)), lineWidth_(lineWidth) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv&,
                     LayoutContext&) const override {
    return {greedySize(proposal)};
  }

  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env, LayoutContext&,
             LayoutNode& out) const override {
    Size size = greedySize(proposal);
    out.frame = {origin.x, origin.y, size.width, size.height};
    // The style is resolved at place time rather than at construction, so a plain Circle takes its
    // colour from the environment it is laid out in.
    ShapeStyle style =
        style_ ? *style_
               : ShapeStyle(env.values.foregroundColor.value_or(env.values.primaryColor()));
    if (shape_ == ShapeDrawing::Shape::circle) {
      out.kind = "Circle";
    } else {
      // A rectangle's kind is named after its style, so findAll("Color") does not return gradient
      // fills.
      out.kind = std::holds_alternative<Color>(style) ? "Color" : "LinearGradient";
    }
    out.drawing = ShapeDrawing{shape_, std::move(style), lineWidth_};
  }

 private:
  ShapeDrawing::Shape shape_;
  std::optional<ShapeStyle> style_;
  std::optional<double> lineWidth_;
};

}  // namespace

std::shared_ptr<const ViewNode> makeFillNode(ShapeStyle style) {
  return std::make_shared<ShapeNode>(ShapeDrawing::Shape::rectangle, std::move(style),
                                     std::nullopt);
}

}  // namespace detail

using detail::ShapeNode;

Circle::Circle()
    : View(std::make_shared<ShapeNode>(ShapeDrawing::Shape::circle, std::nullopt, std::nullopt)) {}

// fill and stroke each return a new view, leaving this circle unchanged.
View Circle::fill(const ShapeStyle& style) const {
  return View(std::make_shared<ShapeNode>(ShapeDrawing::Shape::circle, style, std::nullopt));
}

View Circle::stroke(const ShapeStyle& style, double lineWidth) const {
  return View(std::make_shared<ShapeNode>(ShapeDrawing::Shape::circle, style, lineWidth));
}

}  // namespace platform::ui
