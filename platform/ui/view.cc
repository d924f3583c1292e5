/*
 * Implements View's modifiers. Each one returns a new View whose node wraps the current node in a
 * ModifierNode subclass, and the original view is left as it was. Every node answers two calls
 * from the layout pass: measure picks a size for a proposal, and place fills a LayoutNode with a
 * kind, a canvas frame and the content's node as a child. Children are measured through
 * detail::measure, the pass's memo, so place can measure again and get the sizes measure reported.
 * The two frame kinds share their arrangement in FrameNode, while EnvironmentNode and IdNode write
 * into their content's LayoutNode instead of adding one.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/view_node.h"

namespace platform::ui {
namespace detail {
namespace {

using NodePtr = std::shared_ptr<const ViewNode>;

Rect rectAt(Point origin, Size size) { return {origin.x, origin.y, size.width, size.height}; }

// A modifier that lays its content out inside itself.
class ModifierNode : public ViewNode {
 public:
  // Takes the wrapped view's node, which the view that made this modifier keeps sharing.
  explicit ModifierNode(NodePtr content) : content_(std::move(content)) {}

 protected:
  // The wrapped view's node. Each subclass measures and places it with a proposal and origin it
  // works out from its own.
  NodePtr content_;
};

// A frame: offers its content a proposal of its own, takes a size from the offer and the content's
// size, and aligns the content inside. Subclasses say how the offer and the size are made.
class FrameNode : public ModifierNode {
 public:
  using ModifierNode::ModifierNode;

  // Runs the same arrangement as place, so the size reported here is the one place later lays out.
  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    return arrange(proposal, env, context).first;
  }
  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    // The frame is arranged again rather than stored, since nodes are immutable. The child
    // measurements come back from the pass's memo.
    auto [dimensions, position] = arrange(proposal, env, context);
    out.kind = "frame";
    out.frame = rectAt(origin, dimensions.size);
    // The content gets the same proposal it was measured with, so its placed size matches the
    // measurement used for alignment.
    content_->place(childProposal(proposal), origin + position, env, context,
                    out.children.emplace_back());
  }

 protected:
  // The proposal the content is offered, worked out from the frame's own offer.
  virtual ProposedViewSize childProposal(const ProposedViewSize& proposal) const = 0;
  // The frame's own size for `proposal` and a content of size `child`.
  virtual Size frameSize(const ProposedViewSize& proposal, Size child) const = 0;
  virtual Alignment alignment() const = 0;

 private:
  // Measures the content, picks the frame's size, aligns the content in it, and returns the
  // frame's dimensions with the content's position. Example: a fixed height of 100 around content
  // 20 high, centred, puts the content at y = 40, so a content baseline at 15 becomes 55 in the
  // frame.
  std::pair<Dimensions, Point> arrange(const ProposedViewSize& proposal, const LayoutEnv& env,
                                       LayoutContext& context) const {
    Dimensions child = detail::measure(*content_, childProposal(proposal), env, context);
    Size size = frameSize(proposal, child.size);
    Point position = alignedPosition(alignment(), size, child);
    return {shifted(size, child, position.y), position};
  }
};

// A frame whose given dimensions override both the offer and the content's size.
class FixedFrameNode : public FrameNode {
 public:
  FixedFrameNode(NodePtr content, FixedFrame frame)
      : FrameNode(std::move(content)), frame_(frame) {}

 protected:
  ProposedViewSize childProposal(const ProposedViewSize& proposal) const override {
    // A given dimension replaces the offer: a width of 108 offered 300 offers the content 108. A
    // missing dimension passes the offer through.
    return {frame_.width ? frame_.width : proposal.width,
            frame_.height ? frame_.height : proposal.height};
  }
  Size frameSize(const ProposedViewSize&, Size child) const override {
    // The proposal is ignored here, and a missing dimension takes the content's size whatever was
    // offered.
    return {frame_.width.value_or(child.width), frame_.height.value_or(child.height)};
  }
  Alignment alignment() const override { return frame_.alignment; }

 private:
  FixedFrame frame_;
};

class FlexibleFrameNode : public FrameNode {
 public:
  FlexibleFrameNode(NodePtr content, FlexibleFrame frame)
      : FrameNode(std::move(content)), frame_(frame) {}

 protected:
  ProposedViewSize childProposal(const ProposedViewSize& proposal) const override {
    // Examples: an offered width of 300 with maxWidth 200 offers 200. No offered width, idealWidth
    // 50 and minWidth 80 offers 80. With neither an offer nor an ideal the width stays missing, so
    // the content picks its ideal.
    return {
        clampOffer(withIdeal(proposal.width, frame_.idealWidth), frame_.minWidth, frame_.maxWidth),
        clampOffer(withIdeal(proposal.height, frame_.idealHeight), frame_.minHeight,
                   frame_.maxHeight)};
  }
  Size frameSize(const ProposedViewSize& proposal, Size child) const override {
    return {length(withIdeal(proposal.width, frame_.idealWidth), child.width, frame_.minWidth,
                   frame_.maxWidth),
            length(withIdeal(proposal.height, frame_.idealHeight), child.height, frame_.minHeight,
                   frame_.maxHeight)};
  }
  Alignment alignment() const override { return frame_.alignment; }

 private:
  // The proposal with the ideal standing in for a missing dimension.
  static std::optional<double> withIdeal(std::optional<double> offered,
                                         std::optional<double> ideal) {
    return offered ? offered : ideal;
  }
  static std::optional<double> clampOffer(std::optional<double> offered, std::optional<double> low,
                                          std::optional<double> high) {
    // A missing offer stays missing, and the bounds are not applied to it.
    if (!offered) return offered;
    double value = *offered;
    if (low) value = std::max(value, *low);
    // The maximum is applied last, so it wins when the bounds cross: low 100 and high 50 turn 70
    // into 50.
    if (high) value = std::min(value, *high);
    return value;
  }
  static double length(std::optional<double> offered, double child, std::optional<double> low,
                       std::optional<double> high) {
    // With no bounds the frame hugs the content in this axis.
    if (!low && !high) return child;
    // A missing offer (with no ideal) counts as the content size.
    double p = offered.value_or(child);
    // The upper end is raised to at least low because std::clamp requires lo <= hi. Example with
    // min 50 and max 200: an offer of 300 gives 200, and a missing offer with content 30 gives 50.
    if (low && high) return std::clamp(p, *low, std::max(*low, *high));
    // Example with min 100: content 150 offered 120 gives 120, and content 40 offered 120 gives
    // 100.
    if (low) return std::max(*low, std::min(child, p));
    // Example with maxWidth infinity: content 40 offered 300 gives 300, so the frame takes the
    // whole offer.
    return std::min(*high, std::max(child, p));
  }

  FlexibleFrame frame_;
};

// Insets its content, and both the offer to the content and the reported size account for the
// insets.
class PaddingNode : public ModifierNode {
 public:
  PaddingNode(NodePtr content, EdgeInsets insets)
      : ModifierNode(std::move(content)), insets_(insets) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    Dimensions child = detail::measure(*content_, childProposal(proposal), env, context);
    // The clamp keeps negative insets from giving a negative size: content 10 wide with leading
    // and trailing of -8 gives 0.
    Size size{std::max(0.0, child.size.width + insets_.leading + insets_.trailing),
              std::max(0.0, child.size.height + insets_.top + insets_.bottom)};
    // Baselines move down by the top inset.
    return shifted(size, child, insets_.top);
  }
  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    out.kind = "padding";
    // The node's own frame comes from measure, which measures the content again through the memo.
    out.frame = rectAt(origin, measure(proposal, env, context).size);
    // Only leading and top move the content; trailing and bottom affect the size alone.
    content_->place(childProposal(proposal), origin + Point{insets_.leading, insets_.top}, env,
                    context, out.children.emplace_back());
  }

 private:
  ProposedViewSize childProposal(const ProposedViewSize& proposal) const {
    auto inset = [](std::optional<double> offered, double amount) -> std::optional<double> {
      if (!offered) return offered;
      // Example: an offer of 100 with leading and trailing of 16 offers 68, and an offer of 20
      // offers 0 rather than a negative size. A missing offer stays missing, so the content picks
      // its ideal.
      return std::max(0.0, *offered - amount);
    };
    return {inset(proposal.width, insets_.leading + insets_.trailing),
            inset(proposal.height, insets_.top + insets_.bottom)};
  }

  EdgeInsets insets_;
};

// Moves where the content is placed but not the node's own frame, so parents lay it out as if it
// had not moved.
class OffsetNode : public ModifierNode {
 public:
  OffsetNode(NodePtr content, Point offset) : ModifierNode(std::move(content)), offset_(offset) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    return detail::measure(*content_, proposal, env, context);
  }
  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    out.kind = "offset";
    out.frame = rectAt(origin, measure(proposal, env, context).size);
    // The offset node's frame stays at `origin`; only the child's origin moves.
    content_->place(proposal, origin + offset_, env, context, out.children.emplace_back());
  }

 private:
  Point offset_;
};

// Reshapes the offer to the ratio. The node has no size of its own and reports its content's size
// for the reshaped offer.
class AspectRatioNode : public ModifierNode {
 public:
  AspectRatioNode(NodePtr content, std::optional<double> ratio, ContentMode mode)
      : ModifierNode(std::move(content)), ratio_(ratio), mode_(mode) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    return detail::measure(*content_, childProposal(proposal, env, context), env, context);
  }
  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    ProposedViewSize offer = childProposal(proposal, env, context);
    out.kind = "aspectRatio";
    // The frame is the content's size for the reshaped offer, which can differ from the offer when
    // the content does not take all of it.
    out.frame = rectAt(origin, detail::measure(*content_, offer, env, context).size);
    content_->place(offer, origin, env, context, out.children.emplace_back());
  }

 private:
  // The size of the ratio that fits in (or covers) the proposal.
  ProposedViewSize childProposal(const ProposedViewSize& proposal, const LayoutEnv& env,
                                 LayoutContext& context) const {
    // Stays zero when ratio_ is given, until it is needed below.
    Size ideal;
    double ratio = 1;
    if (ratio_) {
      ratio = *ratio_;
    } else {
      // An empty proposal asks the content for its ideal size; a zero side leaves the ratio at 1.
      ideal = detail::measure(*content_, {}, env, context).size;
      if (ideal.width > 0 && ideal.height > 0) ratio = ideal.width / ideal.height;
    }
    // !(ratio > 0) also catches NaN, so a zero, negative, NaN or infinite ratio leaves the
    // proposal unchanged.
    if (!(ratio > 0) || std::isinf(ratio)) return proposal;
    if (!proposal.width && !proposal.height) {
      // When the ratio was given, the ideal size was not measured above.
      if (ratio_) ideal = detail::measure(*content_, {}, env, context).size;
      // With no offer the ideal width is kept and the height is derived from it: an ideal 80 wide
      // with ratio 2 offers 80 by 40.
      return {ideal.width, ideal.width / ratio};
    }
    // Only the height is given: a height of 50 with ratio 2 offers 100 by 50.
    if (!proposal.width) return {*proposal.height * ratio, proposal.height};
    if (!proposal.height) return {proposal.width, *proposal.width / ratio};
    double w = *proposal.width, h = *proposal.height;
    // With both dimensions infinite, no finite size of the ratio fits or covers the offer, so it
    // passes through.
    if (std::isinf(w) && std::isinf(h)) return proposal;
    // Fit binds to the width when the offer is relatively narrower than the ratio; fill binds to
    // it when the offer is wider. Example with ratio 2 and an offer of 300 by 100 (w/h = 3): fit
    // offers 200 by 100, and fill offers 300 by 150.
    bool widthBound = mode_ == ContentMode::fit
                          ? (std::isinf(h) || (!std::isinf(w) && w / h <= ratio))
                          : (std::isinf(w) || (!std::isinf(h) && w / h > ratio));
    if (widthBound) return {w, w / ratio};
    return {h * ratio, h};
  }

  std::optional<double> ratio_;
  ContentMode mode_;
};

// Removes the offer in the chosen axes, so the content measures at its ideal size there.
class FixedSizeNode : public ModifierNode {
 public:
  FixedSizeNode(NodePtr content, bool horizontal, bool vertical)
      : ModifierNode(std::move(content)), horizontal_(horizontal), vertical_(vertical) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    return detail::measure(*content_, childProposal(proposal), env, context);
  }
  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    out.kind = "fixedSize";
    // The node's frame is the content's size for the altered offer, not for the original proposal.
    out.frame = rectAt(origin, measure(proposal, env, context).size);
    content_->place(childProposal(proposal), origin, env, context, out.children.emplace_back());
  }

 private:
  ProposedViewSize childProposal(const ProposedViewSize& proposal) const {
    return {horizontal_ ? std::nullopt : proposal.width,
            vertical_ ? std::nullopt : proposal.height};
  }

  bool horizontal_, vertical_;
};

// Sized by its content alone. The background is fitted to that size afterwards and never changes
// it.
class BackgroundNode : public ModifierNode {
 public:
  BackgroundNode(NodePtr content, NodePtr background, Alignment alignment)
      : ModifierNode(std::move(content)),
        background_(std::move(background)),
        alignment_(alignment) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    return detail::measure(*content_, proposal, env, context);
  }
  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    Size size = measure(proposal, env, context).size;
    out.kind = "background";
    out.frame = rectAt(origin, size);
    LayoutEnv backgroundEnv = env;
    // The background is not part of the surrounding stack, so a Spacer inside it must not grow
    // along that stack's axis.
    backgroundEnv.stackAxis.reset();
    // The background is offered exactly the content's size. If it chooses another size, the
    // alignment positions it within the content's size.
    ProposedViewSize offer{size.width, size.height};
    Dimensions behind = detail::measure(*background_, offer, backgroundEnv, context);
    // The background becomes the first child and the content the second.
    background_->place(offer, origin + alignedPosition(alignment_, size, behind), backgroundEnv,
                       context, out.children.emplace_back());
    // The content is placed with the original proposal and environment, matching how measure sized
    // it.
    content_->place(proposal, origin, env, context, out.children.emplace_back());
  }

 private:
  NodePtr background_;
  Alignment alignment_;
};

// Changes the environment of its content; adds no node of its own.
class EnvironmentNode : public ModifierNode {
 public:
  EnvironmentNode(NodePtr content, std::function<void(EnvironmentValues&)> transform)
      : ModifierNode(std::move(content)), transform_(std::move(transform)) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    // The memo keys include the environment, so the content is measured separately for each
    // transformed environment.
    return detail::measure(*content_, proposal, transformed(env), context);
  }
  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    // Passing `out` through lets the content fill the parent's node instead of nesting under a new
    // one.
    content_->place(proposal, origin, transformed(env), context, out);
  }
  // Forwarded so that stacks still skip an EmptyView, or treat a Spacer as one, after an
  // environment modifier.
  bool isEmpty() const override { return content_->isEmpty(); }
  bool isSpacer() const override { return content_->isSpacer(); }

 private:
  // Works on a copy, so the caller's environment is unchanged. Inner nodes transform after outer
  // ones, so the innermost setting wins.
  LayoutEnv transformed(const LayoutEnv& env) const {
    LayoutEnv result = env;
    transform_(result.values);
    return result;
  }

  std::function<void(EnvironmentValues&)> transform_;
};

// Tags its content's node; adds no node of its own.
class IdNode : public ModifierNode {
 public:
  IdNode(NodePtr content, std::string identifier)
      : ModifierNode(std::move(content)), identifier_(std::move(identifier)) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    return detail::measure(*content_, proposal, env, context);
  }
  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    // The id is written after the content has filled `out`, so an outer IdNode overwrites an inner
    // one's id on the same node.
    content_->place(proposal, origin, env, context, out);
    out.id = identifier_;
  }
  bool isEmpty() const override { return content_->isEmpty(); }
  bool isSpacer() const override { return content_->isSpacer(); }

 private:
  std::string identifier_;
};

}  // namespace
}  // namespace detail

View::View() : node_(detail::makeEmptyNode()) {}
View::View(Color color) : node_(detail::makeFillNode(color)) {}
View::View(const LinearGradient& gradient) : node_(detail::makeFillNode(gradient)) {}
// Wraps an existing node; the node is shared, not copied.
View::View(std::shared_ptr<const detail::ViewNode> node) : node_(std::move(node)) {}

View View::frame(const FixedFrame& frame) const {
  return View(std::make_shared<detail::FixedFrameNode>(node_, frame));
}

View View::frame(const FlexibleFrame& frame) const {
  return View(std::make_shared<detail::FlexibleFrameNode>(node_, frame));
}

View View::padding(double length) const {
  return padding(EdgeInsets{length, length, length, length});
}

View View::padding(EdgeSet edges, std::optional<double> length) const {
  // A missing length uses the default of 16.
  double amount = length.value_or(16);
  // EdgeInsets takes top, leading, bottom and trailing in that order, and edges outside the set
  // get 0. Example: edges {top, bottom} with 8 give 8, 0, 8, 0.
  return padding(EdgeInsets{
      edges.contains(Edge::top) ? amount : 0, edges.contains(Edge::leading) ? amount : 0,
      edges.contains(Edge::bottom) ? amount : 0, edges.contains(Edge::trailing) ? amount : 0});
}

View View::padding(const EdgeInsets& insets) const {
  return View(std::make_shared<detail::PaddingNode>(node_, insets));
}

View View::offset(double x, double y) const {
  return View(std::make_shared<detail::OffsetNode>(node_, Point{x, y}));
}

View View::aspectRatio(std::optional<double> ratio, ContentMode contentMode) const {
  return View(std::make_shared<detail::AspectRatioNode>(node_, ratio, contentMode));
}

View View::fixedSize(bool horizontal, bool vertical) const {
  return View(std::make_shared<detail::FixedSizeNode>(node_, horizontal, vertical));
}

View View::background(const View& content, Alignment alignment) const {
  // The background view's node is shared with `content`.
  return View(std::make_shared<detail::BackgroundNode>(node_, content.node(), alignment));
}

View View::foregroundColor(std::optional<Color> color) const {
  // Each environment setter wraps the view in an EnvironmentNode through environment().
  return environment(&EnvironmentValues::foregroundColor, color);
}

View View::font(std::optional<Font> font) const {
  return environment(&EnvironmentValues::font, font);
}

View View::multilineTextAlignment(TextAlignment alignment) const {
  return environment(&EnvironmentValues::multilineTextAlignment, alignment);
}

View View::lineLimit(std::optional<int> lines) const {
  return environment(&EnvironmentValues::lineLimit, lines);
}

View View::id(std::string identifier) const {
  return View(std::make_shared<detail::IdNode>(node_, std::move(identifier)));
}

// Every environment modifier ends here, with one EnvironmentNode per call.
View View::transformEnvironment(std::function<void(EnvironmentValues&)> transform) const {
  return View(std::make_shared<detail::EnvironmentNode>(node_, std::move(transform)));
}

}  // namespace platform::ui
