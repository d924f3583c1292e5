/*
 * Builds configuration values: the constructor, three modifiers that each copy the whole
 * configuration and change one gallery field, and three calls forwarded to the shared type-erased
 * source. The original configuration keeps its fields, and all copies share one source.
 */
#include "platform/widgetkit/widget_configuration.h"

namespace platform {

WidgetConfiguration::WidgetConfiguration(std::string kind, std::shared_ptr<const Source> source)
    : kind_(std::move(kind)), source_(std::move(source)) {}

WidgetConfiguration WidgetConfiguration::configurationDisplayName(std::string name) const {
  // Copying only shares source_, so chained modifiers never copy the provider or the content
  // builder.
  WidgetConfiguration configuration = *this;
  configuration.displayName_ = std::move(name);
  return configuration;
}

WidgetConfiguration WidgetConfiguration::description(std::string text) const {
  WidgetConfiguration configuration = *this;
  configuration.description_ = std::move(text);
  return configuration;
}

WidgetConfiguration WidgetConfiguration::supportedFamilies(
    std::vector<WidgetFamily> families) const {
  WidgetConfiguration configuration = *this;
  configuration.families_ = std::move(families);
  return configuration;
}

HostedEntry WidgetConfiguration::placeholder(const TimelineProviderContext& context) const {
  // Forwards directly, so each call asks the provider again.
  return source_->placeholder(context);
}

std::optional<HostedEntry> WidgetConfiguration::snapshot(
    const TimelineProviderContext& context) const {
  return source_->snapshot(context);
}

std::optional<HostedTimeline> WidgetConfiguration::timeline(
    const TimelineProviderContext& context) const {
  return source_->timeline(context);
}

}  // namespace platform
