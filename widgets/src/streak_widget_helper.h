// The streak entry, built from the main app's record file.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "streak_models.h"

namespace widgets {

// Builds streak entries. Stateless: each call reads the record and settings files afresh and
// makes its own calendars and formatter, so calls may run on any thread, several at once.
class StreakWidgetHelper {
 public:
  StreakWidgetHelper() = delete;

  // The entry for now from "operationRecord.json": streak, living days, today's win and the
  // cycle row, with the dark-mode decision. Never fails: without the file (or with one that is
  // not a JSON object) the entry has zeros and no row; a key of the wrong kind counts as absent.
  static StreakEntry makeStreakEntry();

  // The cycle row: 5 cells when `isFiveDayCycle` is true, else 7; today's cell sits at the
  // position the streak reached since `cycleStartStreakDay` (1 when absent), the cells before
  // it are the previous weekdays and complete, the last cell is the gift. Today's weekday is
  // taken from `lastWinTimeInterval` when `isWinToday`, else from now. Exact for any 64-bit
  // inputs (no overflow).
  static std::vector<StreakDayInfo> makeDayInfos(bool isWinToday, std::int64_t streakDays,
                                                 std::optional<double> lastWinTimeInterval,
                                                 std::optional<std::int64_t> cycleStartStreakDay,
                                                 std::optional<bool> isFiveDayCycle);
};

}  // namespace widgets
