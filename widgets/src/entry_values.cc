/*
 * Turns the widget entries into nested dictionary values for the widget host, one key per field in
 * each struct's own order, so the host can print the model without knowing its types.
 */
#include "entry_values.h"

namespace widgets {

platform::Value entryValue(const DCEntry& entry) {
  const DCMonthInfo& month = entry.calendarData.currentMonth;
  platform::Array days;
  for (const DCDayInfo& info : month.days) {
    // One dictionary per slot, empty padding slots included, so the array keeps the grid's order
    // and length.
    days.push_back(platform::Dictionary{
        {"day", info.day},
        {"gameState", rawValue(info.gameState)},
        {"isCurrentDay", info.isCurrentDay},
        {"isInCurrentMonth", info.isInCurrentMonth},
        {"actualGameState",
         info.actualGameState ? platform::Value(*info.actualGameState) : platform::Value(nullptr)},
    });
  }
  return platform::Dictionary{
      {"date", entry.date},
      {"calendarData",
       platform::Dictionary{
           {"currentMonth", platform::Dictionary{{"year", month.year},
                                                 {"month", month.month},
                                                 {"totalDays", month.totalDays},
                                                 {"winningDays", month.winningDays},
                                                 {"days", std::move(days)}}},
           {"monthName", entry.calendarData.monthName}}},
      {"isDarkMode", entry.isDarkMode},
  };
}

platform::Value entryValue(const StreakEntry& entry) {
  // Stays null when the entry has no day list, so an absent list and an empty one print
  // differently.
  platform::Value dayInfos = nullptr;
  if (entry.dayInfos) {
    platform::Array cells;
    for (const StreakDayInfo& info : *entry.dayInfos) {
      // The id goes out as its UUID text, and the game state above as its raw name through
      // rawValue.
      cells.push_back(platform::Dictionary{{"id", info.id.uuidString()},
                                           {"weekNum", info.weekNum},
                                           {"isComplete", info.isComplete},
                                           {"isGift", info.isGift}});
    }
    dayInfos = std::move(cells);
  }
  return platform::Dictionary{
      {"date", entry.date},
      {"livingDays", entry.livingDays},
      {"streakDays", entry.streakDays},
      {"isWinToday", entry.isWinToday},
      {"dayInfos", std::move(dayInfos)},
      {"isDarkMode", entry.isDarkMode},
  };
}

}  // namespace widgets
