// The daily-challenge widget's entry and timeline provider.
#pragma once

#include "dc_models.h"
#include "platform/foundation/value.h"
#include "platform/widgetkit/timeline_provider.h"

namespace widgets {

// The daily-challenge widget's timeline entry. A plain value, copied freely and to any thread.
struct DCEntry {
  platform::Date date;          // when the entry was made
  DCCalendarData calendarData;  // the current month's grid, name and counts
  bool isDarkMode = false;      // draw in the dark palette
};

// Serves daily-challenge entries to the widget host. Holds no state: any thread may call it, and
// each call completes on the calling thread before it returns.
class DCProvider final : public platform::TimelineProvider<DCEntry> {
 public:
  // A full entry for now: the month from the game database, the dark-mode decision.
  DCEntry placeholder(const platform::TimelineProviderContext& context) const override;
  // Calls `completion` once with a full entry (the context is not consulted).
  void getSnapshot(const platform::TimelineProviderContext& context,
                   std::function<void(DCEntry)> completion) const override;
  // Calls `completion` once with one full entry and a reload at the same clock time on the next
  // day of the user's current calendar (24 hours later should the calendar fail).
  void getTimeline(const platform::TimelineProviderContext& context,
                   std::function<void(platform::Timeline<DCEntry>)> completion) const override;

  // The entry for now: the month model first, then the instant, then the dark-mode decision.
  static DCEntry makeEntry();
};

}  // namespace widgets
