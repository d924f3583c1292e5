#include "platform/uikit/view_drawing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ui/text.h"
#include "platform/uikit/color_bridge.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_window.h"

namespace platform {

namespace {

constexpr double kTolerance = 1e-6;
// The smallest size shrinking goes to when the label sets no floor.
constexpr double kSmallestFontSize = 1;

ui::Color color(const UIColor& color, double alpha) { return uiColor(color).opacity(alpha); }

ui::Font::Weight weight(UIFont::Weight weight) {
  // The two enumerations list the same weights in the same order.
  return static_cast<ui::Font::Weight>(static_cast<int>(weight));
}

ui::TextAlignment alignment(NSTextAlignment alignment) {
  switch (alignment) {
    case NSTextAlignment::center:
      return ui::TextAlignment::center;
    case NSTextAlignment::right:
      return ui::TextAlignment::trailing;
    default:
      return ui::TextAlignment::leading;
  }
}

// Whether `text` fits a label of `size` that shows at most `lines` lines (0: any number).
bool fits(const ui::TextDrawing& text, ui::Size size, int lines) {
  const ui::TextMeasurement measured = ui::measureText(text);
  return measured.size.height <= size.height + kTolerance &&
         (lines == 0 || measured.lineCount <= lines);
}

// Of `text`, the paragraphs that can show in a label of `size` allowing `lines` lines (0: any
// number) whose font is at least `smallest`, and one more, so that the text is still seen to go
// on. Each paragraph takes a line at least, and no line is much shorter than one of the smallest
// font (half of it is allowed for). Laying out all of a long text would take time growing with
// the square of its paragraphs.
std::string paragraphsThatCanShow(const std::string& text, const ui::Font& smallest, ui::Size size,
                                  int lines) {
  const ui::TextDrawing one{"X",        smallest,    ui::Color::black, ui::TextAlignment::leading,
                            size.width, std::nullopt};
  const double lineHeight = ui::measureText(one).size.height;
  double most = lineHeight > 0 ? std::floor(size.height / (lineHeight / 2)) + 1 : 1e6;
  if (lines > 0) most = std::min(most, static_cast<double>(lines));
  const int count = static_cast<int>(std::min(most, 1e6)) + 1;
  return text.substr(0, ui::leadingParagraphsLength(text, count));
}

// The label's text as drawn in `frame`: the font shrunk when the label asks for it, at most the
// lines the label allows and its height holds, the block centred vertically.
std::optional<ui::LayoutNode> labelText(const UILabel& label, const ui::Rect& frame, double alpha) {
  if (!label.text() || label.text()->empty() || frame.width <= 0 || frame.height <= 0) {
    return std::nullopt;
  }
  const ui::Size size{frame.width, frame.height};
  const int lines = label.numberOfLines();
  const double full = label.font().pointSize();
  const double floor = !label.adjustsFontSizeToFitWidth() ? full
                       : label.minimumScaleFactor() > 0   ? full * label.minimumScaleFactor()
                                                          : std::min(full, kSmallestFontSize);
  const ui::Font::Weight fontWeight = weight(label.font().weight());
  ui::TextDrawing text{
      paragraphsThatCanShow(*label.text(), ui::Font::system(floor, fontWeight), size, lines),
      ui::Font::system(full, fontWeight),
      color(label.textColor(), alpha),
      alignment(label.textAlignment()),
      frame.width,
      std::nullopt};
  if (label.adjustsFontSizeToFitWidth() && !fits(text, size, lines)) {
    double low = floor, high = full;  // the answer lies in [low, high)
    text.font.size = low;
    if (fits(text, size, lines)) {
      while (high - low > 0.5) {
        const double middle = (low + high) / 2;
        text.font.size = middle;
        (fits(text, size, lines) ? low : high) = middle;
      }
    }
    text.font.size = low;
  }
  // Keep to the line limit and to the lines the height holds (at least one).
  ui::TextMeasurement measured = ui::measureText(text);
  int shown = lines == 0 ? measured.lineCount : std::min(lines, measured.lineCount);
  int fitting = 0;
  for (double bottom : measured.lineBottoms) {
    if (bottom <= frame.height + kTolerance) ++fitting;
  }
  shown = std::max(1, std::min(shown, fitting));
  if (shown < measured.lineCount) {
    text.maxLines = shown;
    measured = ui::measureText(text);
  }
  ui::LayoutNode node;
  node.kind = "Text";
  node.frame = {frame.x, frame.y + (frame.height - measured.size.height) / 2, frame.width,
                measured.size.height};
  node.drawing = std::move(text);
  return node;
}

std::optional<ui::LayoutNode> describe(const UIView& view, ui::Point origin, double alpha,
                                       bool isRoot = false) {
  alpha *= view.alpha();
  if ((view.isHidden() && !isRoot) || alpha <= 0) return std::nullopt;
  ui::LayoutNode node;
  const auto* label = dynamic_cast<const UILabel*>(&view);
  node.kind = label ? "UILabel" : dynamic_cast<const UIWindow*>(&view) ? "UIWindow" : "UIView";
  node.id = view.accessibilityIdentifier();
  node.frame = {origin.x, origin.y, view.frame().width(), view.frame().height()};
  if (view.backgroundColor()) {
    node.drawing =
        ui::ShapeDrawing{ui::ShapeDrawing::Shape::rectangle, color(*view.backgroundColor(), alpha),
                         std::nullopt, view.cornerRadius()};
  }
  if (view.clipsToBounds()) node.clipCornerRadius = view.cornerRadius();
  if (label) {
    if (auto text = labelText(*label, node.frame, alpha)) node.children.push_back(std::move(*text));
  }
  for (const auto& subview : view.subviews()) {
    const ui::Point at{origin.x + subview->frame().minX(), origin.y + subview->frame().minY()};
    if (auto child = describe(*subview, at, alpha)) node.children.push_back(std::move(*child));
  }
  return node;
}

}  // namespace

ui::LayoutTree viewHierarchyLayout(UIView& view) {
  view.layoutIfNeeded();
  ui::LayoutTree tree;
  tree.size = {view.frame().width(), view.frame().height()};
  if (auto root = describe(view, {0, 0}, 1, true)) tree.root = std::move(*root);
  return tree;
}

std::optional<ui::RenderedImage> drawViewHierarchy(UIView& view, double scale) {
  ui::RenderOptions options;
  options.scale = scale;
  if (dynamic_cast<UIWindow*>(&view)) options.background = ui::Color::black;
  return ui::render(viewHierarchyLayout(view), options);
}

}  // namespace platform
