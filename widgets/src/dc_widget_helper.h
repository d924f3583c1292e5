// The daily-challenge month: game states from the main app's database, laid out as a calendar.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dc_models.h"

namespace widgets {

// A challenge date as written in `dcDate`: month/day/year. A plain value.
struct DCDate {
  std::int64_t year = 0, month = 0, day = 0;
  friend bool operator==(const DCDate&, const DCDate&) = default;
};

// Builds the daily-challenge month model. Stateless: every call opens, reads and closes the
// database afresh, so calls may run on any thread, several at once. Nothing fails: faults give
// an empty month (every past day not started) and the old trophy style.
class DCWidgetHelper {
 public:
  DCWidgetHelper() = delete;

  // Game states with a meaning; any other state is drawn completed and is not a win.
  static constexpr std::int32_t stateInProgress = 0;
  static constexpr std::int32_t stateWon = 15;
  static constexpr std::int32_t stateSecondPriority = 25;

  // The one query of a month, with the lower and upper time bounds as its two parameters.
  static constexpr std::string_view monthQuery =
      "    SELECT dcDate, state \n"
      "    FROM sudokuGame \n"
      "    WHERE isDc = 1 \n"
      "    AND lastOperationTime >= ? \n"
      "    AND lastOperationTime < ?";

  // How long a read waits while the main app holds a write lock before the month reads as empty.
  static constexpr std::chrono::milliseconds databaseBusyTimeout{250};

  // The merged state per `dcDate` text (as stored) of the daily-challenge games whose last
  // operation lies in the month's local time window and whose date names that year and month.
  // Rows of one date merge: a win beats everything, then state 25, else the first row stays.
  // Empty when the container, the database or the query fails; a failure part-way through
  // the rows keeps the rows read so far. A file that cannot be opened or read as the game
  // database is logged as an error with SQLite's reason; the app's lock past the busy timeout is
  // not. The database is only read, except that a journal a
  // main app stopped mid-transaction left behind is rolled back first.
  static std::map<std::string, std::int32_t> loadMonthStates(std::int64_t year, std::int64_t month);

  // "MM/DD/YYYY" (each piece an optionally signed decimal integer, no range check) as its
  // parts, or nothing when the text has not exactly three such pieces.
  static std::optional<DCDate> parseDCDate(std::string_view text);

  // The model of the month holding the current instant, in the device's time zone and locale.
  static DCCalendarData makeCalendarData();

  // "operationRecord.json"'s `isNewDCTrophyStyle` when it is a boolean, else false.
  static bool isNewTrophyStyle();

  // The trophy image of `month` for `winningDays` of `totalDays`: "img_trophy_MM" followed by
  // "_on", "_off", "_on_bronze" or "_off_new" by the trophy style's thresholds.
  static std::string trophyImageName(int month, int winningDays, int totalDays);
};

}  // namespace widgets
