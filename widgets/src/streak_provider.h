// The streak widget's timeline provider.
#pragma once

#include "platform/widgetkit/timeline_provider.h"
#include "streak_models.h"

namespace widgets {

// Serves streak entries to the widget host. Holds no state: any thread may call it, and each
// call completes on the calling thread before it returns.
class StreakProvider final : public platform::TimelineProvider<StreakEntry> {
 public:
  // A fixed entry dated now: zeros, no cycle row, light. Reads no file.
  StreakEntry placeholder(const platform::TimelineProviderContext& context) const override;
  // Calls `completion` once with a real entry (the context is not consulted).
  void getSnapshot(const platform::TimelineProviderContext& context,
                   std::function<void(StreakEntry)> completion) const override;
  // Calls `completion` once with one real entry and a reload after the same clock time on the
  // next day of the user's current calendar (24 hours later should the calendar fail).
  void getTimeline(const platform::TimelineProviderContext& context,
                   std::function<void(platform::Timeline<StreakEntry>)> completion) const override;
};

}  // namespace widgets
