// The home screen's widget host: lays a widget's content out and draws it as the phone shows it.
#pragma once

#include <optional>

#include "platform/ui/environment_values.h"
#include "platform/ui/geometry.h"
#include "platform/ui/layout.h"
#include "platform/ui/renderer.h"
#include "platform/widgetkit/widget_content.h"

namespace platform {

// How the host places and draws widget content. Stateless: each call reads the device profile
// afresh; call it on the thread that builds the content.
class WidgetHost {
 public:
  WidgetHost() = delete;

  // The medium family on the default phone, in points.
  static constexpr ui::Size mediumSize{364, 170};
  // The content margin on every edge from system version 17.0 on.
  static constexpr double contentMarginLength = 16;

  // The margins the system keeps around a widget's content: contentMarginLength on every edge
  // from 17.0 on; none before, where widgets pad themselves.
  static ui::EdgeInsets contentMargins();
  // The home screen's colour scheme: the device's interface style.
  static ui::ColorScheme colorScheme();

  // The whole widget of `size` as one view: the container background (when set) over all of
  // it, and the content inside the content margins, centred. The background's node is tagged
  // "widget.background", the margins' node "widget.content" (its child is the content view).
  static ui::View widgetView(const WidgetContent& content, ui::Size size);
  // widgetView() laid out in `size`, in the home screen's colour scheme.
  static ui::LayoutTree layout(const WidgetContent& content, ui::Size size);
  // layout() drawn at `scale` pixels per point, transparent where nothing is drawn. Nothing when
  // the size is empty or too large for an image.
  static std::optional<ui::RenderedImage> render(const WidgetContent& content, ui::Size size,
                                                 double scale);
};

}  // namespace platform
