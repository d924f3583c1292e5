// The daily-challenge month model: one grid of slots with their game states.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace widgets {

// How one slot of the month grid is drawn.
enum class DCGameState {
  notStarted,  // a past day without a game
  inProgress,  // the day's game was started and not finished
  completed,   // the day's game reached any other state
  disabled,    // a later day, today without a game, or an empty slot
};

// The case name, which is also the stored text.
std::string_view rawValue(DCGameState state);

// One slot of the month grid. A plain value: copies may go to any thread.
struct DCDayInfo {
  int day = 0;  // 1 to 31; 0 for an empty slot
  DCGameState gameState = DCGameState::disabled;
  bool isCurrentDay = false;
  bool isInCurrentMonth = false;
  std::optional<std::int32_t> actualGameState;  // the database state that decided the slot

  friend bool operator==(const DCDayInfo&, const DCDayInfo&) = default;
};

// One month laid out in week rows: leading empty slots, the days in order, trailing empty slots;
// days.size() is a multiple of 7 from 28 to 42. A plain value: copies may go to any thread.
struct DCMonthInfo {
  int year = 0;
  int month = 0;        // 1 to 12
  int totalDays = 0;    // 28 to 31
  int winningDays = 0;  // days whose merged state is a win
  std::vector<DCDayInfo> days;
};

// The current month's grid and its full name in the user's locale. A plain value: copies may go
// to any thread.
struct DCCalendarData {
  DCMonthInfo currentMonth;
  std::string monthName;
};

}  // namespace widgets
