// What a widget's content builder hands the host for one entry: the view, the background the
// host puts behind the whole widget, and the URL a tap opens.
#pragma once

#include <optional>

#include "platform/foundation/url.h"
#include "platform/ui/view.h"

namespace platform {

// Where a container background goes; widgets have one placement.
enum class ContainerBackgroundPlacement { widget };

// A widget's view with its container background and widget URL. Immutable value with View's
// value semantics: modifiers return new values. Built, laid out and drawn on one thread.
class WidgetContent {
 public:
  // The view alone: no container background, no URL.
  WidgetContent(ui::View view);  // NOLINT: implicit, as a builder returns a view

  // This content with `background` behind the whole widget (the host's content margins do not
  // apply to it), offered the widget's size and placed by `alignment`.
  WidgetContent containerBackground(
      ui::View background,
      ContainerBackgroundPlacement placement = ContainerBackgroundPlacement::widget,
      ui::Alignment alignment = ui::Alignment::center) const;
  // This content opening `url` when tapped anywhere; nothing leaves the widget without a link.
  WidgetContent widgetURL(std::optional<URL> url) const;

  const ui::View& view() const { return view_; }
  // The container background and its alignment, or nothing when none was set.
  const std::optional<ui::View>& background() const { return background_; }
  ui::Alignment backgroundAlignment() const { return backgroundAlignment_; }
  const std::optional<URL>& url() const { return url_; }

 private:
  ui::View view_;
  std::optional<ui::View> background_;
  ui::Alignment backgroundAlignment_ = ui::Alignment::center;
  std::optional<URL> url_;
};

}  // namespace platform
