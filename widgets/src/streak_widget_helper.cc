/*
 * Turns the main app's record file into a streak entry. It reads the JSON record and takes the
 * streak count, the days since first open and the last win. It zeroes a streak whose last win is
 * older than yesterday, lays out the reward-cycle row with makeDayInfos and adds the dark-mode
 * choice. Absent or mistyped keys fall back to zeros or defaults, and a missing record gives an
 * entry with no row.
 */
#include "streak_widget_helper.h"

#include <algorithm>
#include <cmath>

#include "calendar_extensions.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/environment.h"
#include "widget_helper.h"

namespace widgets {

namespace {

using Component = platform::Calendar::Component;

platform::Date now() { return platform::Date{platform::Clock::now()}; }

// A JSON number with an integral value that fits 64 bits (5 and 5.0; not 5.5, true or "5").
std::optional<std::int64_t> integralNumber(const platform::Value* value) {
  if (!value) return std::nullopt;
  if (auto integer = value->asInt64()) return integer;
  if (const double* number = value->asDouble()) {
    // The bounds are ±2^63 as doubles, and the upper one is exclusive because 2^63 itself does not
    // fit in int64, so 9.3e18 is refused rather than cast out of range.
    if (std::trunc(*number) == *number && *number >= -9223372036854775808.0 &&
        *number < 9223372036854775808.0) {
      return static_cast<std::int64_t>(*number);
    }
  }
  return std::nullopt;
}

std::int64_t livingDaysSince(const platform::Value* firstOpen) {
  if (!firstOpen || !firstOpen->asString() || firstOpen->asString()->empty()) return 0;
  platform::DateFormatter formatter;
  // A fixed POSIX locale and the Gregorian calendar make this pattern parse the same whatever the
  // user's region settings are; only the time zone is the user's.
  formatter.setDateFormat("yyyy-MM-dd HH:mm:ss");
  formatter.setLocale(platform::Locale("en_US_POSIX"));
  formatter.setCalendar(gregorian());
  formatter.setTimeZone(platform::TimeZone::current());
  auto opened = formatter.date(*firstOpen->asString());
  if (!opened) return 0;
  // This counts whole days from first open to now. A first-open time in the future gives a
  // negative count, which is clamped to 0.
  auto days = gregorian().dateComponents({Component::day}, *opened, now()).day;
  return std::max<std::int64_t>(days.value_or(0), 0);
}

}  // namespace

StreakEntry StreakWidgetHelper::makeStreakEntry() {
  auto record = WidgetHelper::readJSONFile("operationRecord.json");
  if (!record) {
    bool dark = WidgetHelper::resolveDarkMode();
    return StreakEntry{.date = now(),
                       .livingDays = 0,
                       .streakDays = 0,
                       .isWinToday = false,
                       .dayInfos = std::nullopt,
                       .isDarkMode = dark};
  }

  std::int64_t streakDays = integralNumber(record->find("currentStreakDays")).value_or(0);
  const std::int64_t livingDays = livingDaysSince(record->find("firstOpenTimeString"));

  bool isWinToday = false;
  std::optional<double> lastWin;
  if (const platform::Value* win = record->find("previousWinTimeInterval")) {
    if (auto seconds = win->asNumber()) {
      const platform::Date winDate{*seconds};
      const auto yesterday = platform::Calendar::current().date(Component::day, -1, now());
      auto calendar = gregorian();
      // Both dates are compared by the start of their day. A win at any hour yesterday keeps the
      // streak, an earlier one breaks it, and a yesterday that cannot be computed keeps it.
      if (yesterday && calendar.startOfDay(winDate).secondsSince1970 <
                           calendar.startOfDay(*yesterday).secondsSince1970) {
        streakDays = 0;  // the last win is older than yesterday: the streak has broken
      } else {
        isWinToday = calendar.isDate(now(), winDate);
        lastWin = *seconds;
      }
    }
  }

  const auto cycleStart = integralNumber(record->find("dailyStreakCycleStartStreakDay"));
  std::optional<bool> fiveDay;
  // A flag that is not a boolean counts as absent, which gives the seven-day cycle.
  if (const platform::Value* flag = record->find("dailyStreakCycleIsFiveDay");
      flag && flag->asBool()) {
    fiveDay = *flag->asBool();
  }

  auto dayInfos = makeDayInfos(isWinToday, streakDays, lastWin, cycleStart, fiveDay);
  const bool dark = WidgetHelper::resolveDarkMode();
  return StreakEntry{.date = now(),
                     .livingDays = livingDays,
                     .streakDays = streakDays,
                     .isWinToday = isWinToday,
                     .dayInfos = std::move(dayInfos),
                     .isDarkMode = dark};
}

std::vector<StreakDayInfo> StreakWidgetHelper::makeDayInfos(
    bool isWinToday, std::int64_t streakDays, std::optional<double> lastWinTimeInterval,
    std::optional<std::int64_t> cycleStartStreakDay, std::optional<bool> isFiveDayCycle) {
  const platform::Date current = now();
  const platform::Date reference =
      lastWinTimeInterval ? platform::Date{*lastWinTimeInterval} : current;
  const std::int64_t length = isFiveDayCycle.value_or(false) ? 5 : 7;

  // The days into the cycle, exact in 128 bits: the record file may hold any 64-bit values,
  // and the remainder below must be that of the true difference.
  __int128 w = static_cast<__int128>(streakDays) - cycleStartStreakDay.value_or(1);
  std::int64_t weekday;  // 1 = Sunday ... 7 = Saturday
  if (isWinToday) {
    weekday = gregorian().component(Component::weekday, reference).value_or(1);
  } else {
    weekday = gregorian().component(Component::weekday, current).value_or(1);
    w += 1;  // today's cell follows the last counted day
  }
  const std::int64_t d = weekday - 1;  // 0 = Sunday ... 6 = Saturday
  // The remainder of the 128-bit w keeps w's sign, so a streak below the cycle start clamps to
  // position 0. For example, streak 9, start 1, no win today and a five-day cycle give w = 9 - 1 +
  // 1 = 9 and n = 4, so today is the gift cell.
  const std::int64_t n = std::max<std::int64_t>(static_cast<std::int64_t>(w % length), 0);

  std::vector<StreakDayInfo> cells(static_cast<std::size_t>(length));
  for (std::int64_t k = 0; k < length; ++k) {
    std::int64_t weekNum;
    if (k == n) {
      // Today's cell turns d into weekNum with Sunday as 7. Earlier cells step back and later ones
      // forward, wrapping by 7. For example, d = 3 and n = 2 give Monday, Tuesday, Wednesday,
      // Thursday, Friday.
      weekNum = d == 0 ? 7 : d;
    } else if (k < n) {
      weekNum = d - (n - k);
      if (weekNum <= 0) weekNum += 7;
    } else {
      weekNum = d + (k - n);
      if (weekNum > 7) weekNum -= 7;
    }
    auto& cell = cells[static_cast<std::size_t>(k)];
    cell.weekNum = weekNum;
    // Cells before today count as won; today's cell counts only once today's win has happened.
    cell.isComplete = k < n || (k == n && isWinToday);
    cell.isGift = k == length - 1;
  }
  return cells;
}

}  // namespace widgets
