/*
 * Backs Text with a layout node that measures through the TextEngine the LayoutContext supplies.
 * measure() and place() run the same layoutText(), so the drawing records exactly the params that
 * produced the measured size. measureText() gives that measurement outside layout, using an engine
 * of its own for each thread.
 */
#include "platform/ui/text.h"

#include <cmath>

#include "platform/ui/text_engine.h"
#include "platform/ui/view_node.h"

namespace platform::ui {
namespace detail {
namespace {

class TextNode : public ViewNode {
 public:
  explicit TextNode(std::string string) : string_(std::move(string)) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    TextMetrics metrics = layoutText(proposal, env, context).second;
    return {metrics.size, metrics.firstBaseline, metrics.lastBaseline};
  }

  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    auto [params, metrics] = layoutText(proposal, env, context);
    out.kind = "Text";
    out.frame = {origin.x, origin.y, metrics.size.width, metrics.size.height};
    // The colour falls back to the scheme's primary colour; it is used only for drawing and plays
    // no part in the size.
    out.drawing = TextDrawing{params.string,
                              params.font,
                              env.values.foregroundColor.value_or(env.values.primaryColor()),
                              params.alignment,
                              params.wrapWidth,
                              params.maxLines};
  }

 private:
  // Wraps at the offered width, then keeps to the line limit and to the lines that fit in the
  // offered height.
  std::pair<TextParams, TextMetrics> layoutText(const ProposedViewSize& proposal,
                                                const LayoutEnv& env,
                                                LayoutContext& context) const {
    TextParams params;
    params.string = string_;
    params.font = env.values.font.value_or(Font::body);
    params.alignment = env.values.multilineTextAlignment;
    // A missing or infinite width leaves wrapWidth unset, so each paragraph stays on one line.
    if (proposal.width && std::isfinite(*proposal.width)) params.wrapWidth = *proposal.width;
    // A line limit below 1 is raised to 1.
    if (env.values.lineLimit) params.maxLines = std::max(1, *env.values.lineLimit);
    TextMetrics metrics = context.text().measure(params);
    // Line bottoms 20, 40, 60 offered height 45 keep 2 lines and are measured again with maxLines
    // 2. Offered 10, no line fits but one is still kept. The tolerance lets a line ending at the
    // offered height count despite rounding.
    if (proposal.height && std::isfinite(*proposal.height) &&
        metrics.size.height > *proposal.height + kTolerance) {
      int fitting = 0;
      for (double bottom : metrics.lineBottoms) {
        if (bottom <= *proposal.height + kTolerance) ++fitting;
      }
      fitting = std::max(1, fitting);
      if (fitting < metrics.lineCount) {
        params.maxLines = fitting;
        metrics = context.text().measure(params);
      }
    }
    return {params, metrics};
  }

  static constexpr double kTolerance = 1e-6;
  std::string string_;
};

}  // namespace
}  // namespace detail

Text::Text(std::string string) : View(std::make_shared<detail::TextNode>(std::move(string))) {}

TextMeasurement measureText(const TextDrawing& text) {
  // Built on first use in each thread, since an engine must stay on one thread.
  thread_local detail::TextEngine engine;
  const detail::TextMetrics metrics =
      engine.measure({text.string, text.font, text.alignment, text.wrapWidth, text.maxLines});
  return {metrics.size, metrics.lineCount, metrics.lineBottoms, metrics.unknownGlyphs};
}

}  // namespace platform::ui
