/*
 * Builds the daily-challenge widget's entries. Placeholder, snapshot and timeline each call
 * makeEntry, which reads the month grid, the clock and the dark-mode setting at that moment.
 */
#include "dc_provider.h"

#include "dc_widget_helper.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/environment.h"
#include "widget_helper.h"

namespace widgets {

DCEntry DCProvider::makeEntry() {
  DCCalendarData calendarData = DCWidgetHelper::makeCalendarData();
  const platform::Date date{platform::Clock::now()};
  const bool isDarkMode = WidgetHelper::resolveDarkMode();
  return DCEntry{.date = date, .calendarData = std::move(calendarData), .isDarkMode = isDarkMode};
}

DCEntry DCProvider::placeholder(const platform::TimelineProviderContext&) const {
  return makeEntry();
}

void DCProvider::getSnapshot(const platform::TimelineProviderContext&,
                             std::function<void(DCEntry)> completion) const {
  // A null completion returns without building an entry.
  if (!completion) return;
  completion(makeEntry());
}

void DCProvider::getTimeline(const platform::TimelineProviderContext&,
                             std::function<void(platform::Timeline<DCEntry>)> completion) const {
  if (!completion) return;
  DCEntry entry = makeEntry();
  // The timeline has one entry and reloads one calendar day after it; when the calendar cannot
  // form that date, 24 hours later is used.
  const platform::Date reload =
      platform::Calendar::current()
          .date(platform::Calendar::Component::day, 1, entry.date)
          .value_or(platform::Date{entry.date.secondsSince1970 + 24 * 60 * 60});
  completion(platform::Timeline<DCEntry>{.entries = {std::move(entry)},
                                         .policy = platform::TimelineReloadPolicy::after(reload)});
}

}  // namespace widgets
