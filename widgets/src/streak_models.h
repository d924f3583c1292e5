// The streak widget's entry and the cells of its reward-cycle row.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/uuid.h"
#include "platform/foundation/value.h"

namespace widgets {

// One cell of the cycle row; `id` is new for every cell built. A plain value: copies may go to any
// thread.
struct StreakDayInfo {
  platform::UUID id;
  std::int64_t weekNum = 1;  // 1 = Monday ... 7 = Sunday
  bool isComplete = false;   // the day counts as won in the current cycle
  bool isGift = false;       // the last cell of the cycle, the reward day
};

// The streak widget's timeline entry. A plain value, copied freely and to any thread.
struct StreakEntry {
  platform::Date date;          // when the entry was made
  std::int64_t livingDays = 0;  // whole days since the app was first opened; never negative
  std::int64_t streakDays = 0;  // the current streak, 0 once it has broken
  bool isWinToday = false;      // the last daily win fell on today's date
  std::optional<std::vector<StreakDayInfo>> dayInfos;  // five or seven cells, or none
  bool isDarkMode = false;                             // the app's dark theme is on
};

}  // namespace widgets
