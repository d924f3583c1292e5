// The widget entries' fields as values, for the widget host to print.
#pragma once

#include "dc_provider.h"
#include "platform/foundation/value.h"
#include "streak_models.h"

namespace widgets {

// `date`, `calendarData` (`currentMonth` with `year`, `month`, `totalDays`, `winningDays` and
// `days`, each `day`, `gameState`, `isCurrentDay`, `isInCurrentMonth`, `actualGameState` or
// null; then `monthName`) and `isDarkMode`. The date stays a Date value.
platform::Value entryValue(const DCEntry& entry);

// `date`, `livingDays`, `streakDays`, `isWinToday`, `dayInfos` (each `id`, `weekNum`,
// `isComplete`, `isGift`; null when absent) and `isDarkMode`. The date stays a Date value.
platform::Value entryValue(const StreakEntry& entry);

}  // namespace widgets
