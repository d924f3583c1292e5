/*
 * Builds widget content values: each modifier copies the whole content and changes one part,
 * leaving the original as it was.
 */
#include "platform/widgetkit/widget_content.h"

namespace platform {

WidgetContent::WidgetContent(ui::View view) : view_(std::move(view)) {}

WidgetContent WidgetContent::containerBackground(ui::View background, ContainerBackgroundPlacement,
                                                 ui::Alignment alignment) const {
  WidgetContent content = *this;
  content.background_ = std::move(background);
  content.backgroundAlignment_ = alignment;
  return content;
}

WidgetContent WidgetContent::widgetURL(std::optional<URL> url) const {
  WidgetContent content = *this;
  // Passing nothing clears a URL set earlier.
  content.url_ = std::move(url);
  return content;
}

}  // namespace platform
