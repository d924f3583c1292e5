/*
 * Implements the two reader views as layout nodes whose content view is built during layout by
 * calling the stored function. GeometryReaderNode is greedy: it measures as greedySize of the
 * offer. Only when placed does it build its content from that size, offer the content the same
 * size at its own origin, and nest it as its single child. EnvironmentReaderNode adds no node of
 * its own: it builds its content from the environment values on each measure and each place call
 * and forwards the call to that content. Built views are handed to LayoutContext::keep so their
 * nodes outlive the call that made them.
 */
#include "platform/ui/readers.h"

#include "platform/ui/view_node.h"

namespace platform::ui {
namespace detail {
namespace {

class GeometryReaderNode : public ViewNode {
 public:
  explicit GeometryReaderNode(std::function<View(const GeometryProxy&)> content)
      : content_(std::move(content)) {}

  // The content is not built to measure, because the reader's size depends only on the offer.
  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv&,
                     LayoutContext&) const override {
    return {greedySize(proposal)};
  }

  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    Size size = greedySize(proposal);
    out.kind = "GeometryReader";
    out.frame = {origin.x, origin.y, size.width, size.height};
    // The content is built only here. keep() holds the new view for the rest of the pass, so this
    // reference stays valid while the child is placed.
    const View& content = context.keep(content_(GeometryProxy{size}));
    // Empty content adds no child node.
    if (content.node()->isEmpty()) return;
    LayoutEnv contentEnv = env;
    // The content is laid out on its own terms rather than as a member of an enclosing stack, so
    // the stack axis is cleared.
    contentEnv.stackAxis.reset();
    content.node()->place({size.width, size.height}, origin, contentEnv, context,
                          out.children.emplace_back());
  }

 private:
  std::function<View(const GeometryProxy&)> content_;
};

class EnvironmentReaderNode : public ViewNode {
 public:
  explicit EnvironmentReaderNode(std::function<View(const EnvironmentValues&)> content)
      : content_(std::move(content)) {}

  // The content is built anew on every measure and every place call, which is why the content
  // function may run several times. The view that is placed is a different instance from the one
  // that was measured.
  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    return detail::measure(*content(env, context).node(), proposal, env, context);
  }

  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    // Places the content straight into `out`, so the reader leaves no node of its own in the tree.
    content(env, context).node()->place(proposal, origin, env, context, out);
  }

 private:
  const View& content(const LayoutEnv& env, LayoutContext& context) const {
    return context.keep(content_(env.values));
  }

  std::function<View(const EnvironmentValues&)> content_;
};

}  // namespace
}  // namespace detail

GeometryReader::GeometryReader(std::function<View(const GeometryProxy&)> content)
    : View(std::make_shared<detail::GeometryReaderNode>(std::move(content))) {}

EnvironmentReader::EnvironmentReader(std::function<View(const EnvironmentValues&)> content)
    : View(std::make_shared<detail::EnvironmentReaderNode>(std::move(content))) {}

}  // namespace platform::ui
