/*
 * Serves the streak widget's entries. The placeholder is a fixed zero entry. Snapshots and
 * timelines take an entry built fresh by StreakWidgetHelper from the record file, and the timeline
 * asks the host to reload a day later.
 */
#include "streak_provider.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/environment.h"
#include "streak_widget_helper.h"

namespace widgets {

StreakEntry StreakProvider::placeholder(const platform::TimelineProviderContext&) const {
  return StreakEntry{.date = platform::Date{platform::Clock::now()},
                     .livingDays = 0,
                     .streakDays = 0,
                     .isWinToday = false,
                     .dayInfos = std::nullopt,
                     .isDarkMode = false};
}

void StreakProvider::getSnapshot(const platform::TimelineProviderContext&,
                                 std::function<void(StreakEntry)> completion) const {
  // A null completion returns before any entry is built, so no record or settings file is read.
  if (!completion) return;
  completion(StreakWidgetHelper::makeStreakEntry());
}

void StreakProvider::getTimeline(
    const platform::TimelineProviderContext&,
    std::function<void(platform::Timeline<StreakEntry>)> completion) const {
  if (!completion) return;
  StreakEntry entry = StreakWidgetHelper::makeStreakEntry();
  const platform::Date now{platform::Clock::now()};
  // The reload adds one calendar day in the user's current calendar, which keeps the clock time
  // across a daylight-saving change. When the calendar yields no date, a flat 86,400 seconds is
  // added instead.
  const platform::Date reload = platform::Calendar::current()
                                    .date(platform::Calendar::Component::day, 1, now)
                                    .value_or(platform::Date{now.secondsSince1970 + 24 * 60 * 60});
  completion(platform::Timeline<StreakEntry>{
      .entries = {std::move(entry)}, .policy = platform::TimelineReloadPolicy::after(reload)});
}

}  // namespace widgets
