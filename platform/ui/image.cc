/*
 * Provides the layout node behind Image and Image's modifiers. ImageNode looks its asset up
 * through the layout context by name and colour scheme, sizes itself from the asset and the
 * proposal, and records a frame and an ImageDrawing when placed. The modifiers never change a
 * node; they build a new ImageNode that copies the old one's fields with one of them replaced.
 */
#include "platform/ui/image.h"

#include "platform/ui/view_node.h"

namespace platform::ui {
namespace detail {

class ImageNode : public ViewNode {
 public:
  ImageNode(std::string name, bool resizable, Image::TemplateRenderingMode mode)
      : name_(std::move(name)), resizable_(resizable), mode_(mode) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    // A missing asset counts as a zero natural size.
    auto asset = context.image(name_, env.values.colorScheme);
    Size natural = asset ? asset->naturalSize() : Size{};
    if (!resizable_) return {natural};
    // Each dimension falls back to the natural size only where the proposal leaves it out. For
    // example, width 100 with no height on a 20 by 10 asset gives 100 by 10.
    return {{proposal.width.value_or(natural.width), proposal.height.value_or(natural.height)}};
  }

  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    Size size = measure(proposal, env, context).size;
    out.kind = "Image";
    out.frame = {origin.x, origin.y, size.width, size.height};
    ImageDrawing drawing{name_, context.image(name_, env.values.colorScheme), std::nullopt};
    if (mode_ == Image::TemplateRenderingMode::template_) {
      // The tint is the environment's foreground colour, else the scheme's primary colour: black
      // in light, white in dark.
      drawing.templateTint = env.values.foregroundColor.value_or(env.values.primaryColor());
    }
    out.drawing = std::move(drawing);
  }

  const std::string& name() const { return name_; }
  bool resizable() const { return resizable_; }
  Image::TemplateRenderingMode mode() const { return mode_; }

 private:
  std::string name_;
  bool resizable_;
  Image::TemplateRenderingMode mode_;
};

}  // namespace detail

Image::Image(std::string name)
    : View(std::make_shared<detail::ImageNode>(std::move(name), false,
                                               TemplateRenderingMode::original)) {}

Image Image::resizable(ResizingMode) const {
  // The cast holds because both constructors shown here give an Image an ImageNode.
  const auto& node = static_cast<const detail::ImageNode&>(*this->node());
  return Image(std::make_shared<detail::ImageNode>(node.name(), true, node.mode()));
}

Image Image::renderingMode(TemplateRenderingMode mode) const {
  const auto& node = static_cast<const detail::ImageNode&>(*this->node());
  return Image(std::make_shared<detail::ImageNode>(node.name(), node.resizable(), mode));
}

}  // namespace platform::ui
