// The view value and its modifiers. A view describes what to show; layout() (layout.h) sizes and
// places a view tree, and render() (renderer.h) draws the result.
//
//   VStack(HorizontalAlignment::leading, 4, {
//       Text("May").font(Font::system(14, Font::Weight::semibold)).foregroundColor(c),
//       Spacer(),
//   }).padding(16)
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/environment_values.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

namespace detail {
class ViewNode;
}

// A frame of fixed size: a given dimension is the frame's size and is offered to the content; a
// missing one follows the content. `.frame({.width = 108, .height = 108})`.
struct FixedFrame {
  std::optional<double> width = std::nullopt, height = std::nullopt;
  Alignment alignment = Alignment::center;
};

// A frame with bounds. The content is offered the proposal clamped to the bounds (with the ideal
// size standing in for a missing proposal). In an axis with both bounds the frame takes the
// clamped proposal; with only a minimum it takes the larger of the minimum and the content size
// (or the proposal when that is smaller); with only a maximum it takes the smaller of the maximum
// and the larger of content size and proposal; with none it follows the content.
// `.frame({.maxWidth = infinity})`.
struct FlexibleFrame {
  std::optional<double> minWidth = std::nullopt, idealWidth = std::nullopt, maxWidth = std::nullopt;
  std::optional<double> minHeight = std::nullopt, idealHeight = std::nullopt,
                        maxHeight = std::nullopt;
  Alignment alignment = Alignment::center;
};

// How content with an aspect ratio meets a proposal: as large as fits inside, or as small as
// covers it.
enum class ContentMode { fit, fill };

// An immutable view description with value semantics: copies share the same nodes, so copying is
// cheap and modifiers return new views without changing this one. A view tree is built, laid out
// and rendered on one thread (closures of GeometryReader and EnvironmentReader run during layout).
class View {
 public:
  // Nothing: takes no space and no stack spacing (as EmptyView).
  View();
  // A colour or gradient that fills the space it is offered.
  View(Color color);                     // NOLINT: implicit, as in ZStack({Color::white, ...})
  View(const LinearGradient& gradient);  // NOLINT: implicit
  explicit View(std::shared_ptr<const detail::ViewNode> node);

  // Frames (see FixedFrame and FlexibleFrame).
  View frame(const FixedFrame& frame) const;
  View frame(const FlexibleFrame& frame) const;

  // Insets the content by `length` on every edge (the default amount is 16). Negative lengths
  // give the content more room than the view takes.
  View padding(double length = 16) const;
  // Insets the content on `edges` by `length`, or by the default 16.
  View padding(EdgeSet edges, std::optional<double> length = std::nullopt) const;
  View padding(const EdgeInsets& insets) const;

  // Draws the content moved by (x, y) without changing its layout.
  View offset(double x = 0, double y = 0) const;

  // Offers the content a size of `ratio` (width / height; none takes the ratio of the content's
  // ideal size) that fits in or covers the proposal.
  View aspectRatio(std::optional<double> ratio, ContentMode contentMode) const;
  View scaledToFit() const { return aspectRatio(std::nullopt, ContentMode::fit); }
  View scaledToFill() const { return aspectRatio(std::nullopt, ContentMode::fill); }

  // The content takes its ideal size in the fixed axes, whatever is offered.
  View fixedSize() const { return fixedSize(true, true); }
  View fixedSize(bool horizontal, bool vertical) const;

  // Draws `content` behind this view, offered this view's size and placed by `alignment`.
  View background(const View& content, Alignment alignment = Alignment::center) const;

  // Environment settings for this view and everything inside it; the innermost setting wins.
  View foregroundColor(std::optional<Color> color) const;
  View font(std::optional<Font> font) const;
  View multilineTextAlignment(TextAlignment alignment) const;
  View lineLimit(std::optional<int> lines) const;
  // Sets one environment value: `.environment(&EnvironmentValues::colorScheme,
  // ColorScheme::light)`.
  template <class T, class U>
  View environment(T EnvironmentValues::*key, U value) const {
    return transformEnvironment(
        [key, v = T(std::move(value))](EnvironmentValues& env) { env.*key = v; });
  }

  // Tags the laid-out node of this view so tests and hosts can find it (LayoutNode::find). An
  // outer tag replaces an inner one on the same node.
  View id(std::string identifier) const;

  const std::shared_ptr<const detail::ViewNode>& node() const { return node_; }

 private:
  View transformEnvironment(std::function<void(EnvironmentValues&)> transform) const;

  std::shared_ptr<const detail::ViewNode> node_;
};

}  // namespace platform::ui
