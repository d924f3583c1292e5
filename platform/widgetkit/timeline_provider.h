// The provider interface through which the widget host asks a widget for its entries.
#pragma once

#include <functional>

#include "platform/widgetkit/timeline.h"

namespace platform {

enum class WidgetFamily { systemSmall, systemMedium, systemLarge, systemExtraLarge };

// What the host tells the provider about the request. A plain value: copies may go to any thread.
struct TimelineProviderContext {
  WidgetFamily family = WidgetFamily::systemMedium;
  bool isPreview = false;                      // the widget gallery asks
  double displayWidth = 0, displayHeight = 0;  // points
};

// A widget's source of entries. The host calls it from one thread at a time; implementations
// decide on which thread they call their completion (each provider documents its own).
template <TimelineEntry EntryType>
class TimelineProvider {
 public:
  using Entry = EntryType;

  virtual ~TimelineProvider() = default;

  // An entry to show while the widget has no real one yet.
  virtual Entry placeholder(const TimelineProviderContext& context) const = 0;
  // Calls `completion` with the entry for a transient view (the gallery, a quick look).
  virtual void getSnapshot(const TimelineProviderContext& context,
                           std::function<void(Entry)> completion) const = 0;
  // Calls `completion` with the timeline to show and its reload policy.
  virtual void getTimeline(const TimelineProviderContext& context,
                           std::function<void(Timeline<Entry>)> completion) const = 0;
};

}  // namespace platform
