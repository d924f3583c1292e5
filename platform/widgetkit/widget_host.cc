/*
 * Turns widget content into one full-size view, lays it out in the device's colour scheme and
 * draws it: render() uses layout(), which uses widgetView().
 */
#include "platform/widgetkit/widget_host.h"

#include "platform/ui/stacks.h"
#include "platform/uikit/trait_collection.h"
#include "platform/widgetkit/availability.h"

namespace platform {

ui::EdgeInsets WidgetHost::contentMargins() {
  // Before 17.0 the margins are zero, so content reaches the widget's edges.
  if (!systemVersionAvailable(17)) return {};
  return {contentMarginLength, contentMarginLength, contentMarginLength, contentMarginLength};
}

ui::ColorScheme WidgetHost::colorScheme() {
  return UITraitCollection::current().userInterfaceStyle == UIUserInterfaceStyle::dark
             ? ui::ColorScheme::dark
             : ui::ColorScheme::light;
}

ui::View WidgetHost::widgetView(const WidgetContent& content, ui::Size size) {
  const ui::FixedFrame whole{.width = size.width, .height = size.height};
  std::vector<ui::View> layers;
  if (content.background()) {
    // Framed to the whole size, so the content margins never shrink the background.
    layers.push_back(ui::ZStack(content.backgroundAlignment(), {*content.background()})
                         .frame(whole)
                         .id("widget.background"));
  }
  // Padding comes before the tag, so the tagged node is the margins' node with the content view as
  // its child; the outer frame then centres it.
  layers.push_back(content.view().padding(contentMargins()).id("widget.content").frame(whole));
  return ui::ZStack(ui::Alignment::topLeading, std::move(layers)).frame(whole);
}

ui::LayoutTree WidgetHost::layout(const WidgetContent& content, ui::Size size) {
  ui::LayoutOptions options;
  options.environment.colorScheme = colorScheme();
  return ui::layout(widgetView(content, size), size, options);
}

std::optional<ui::RenderedImage> WidgetHost::render(const WidgetContent& content, ui::Size size,
                                                    double scale) {
  return ui::render(layout(content, size), {.scale = scale});
}

}  // namespace platform
