#include "dc_widget_helper.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "calendar_extensions.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/oslog/os_log.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "widget_helper.h"

namespace widgets {

namespace {

using Component = platform::Calendar::Component;

// Whole seconds since 1970, the fraction dropped toward zero; nothing outside 64 bits.
std::optional<std::int64_t> wholeSeconds(platform::Date date) {
  double seconds = std::trunc(date.secondsSince1970);
  if (!std::isfinite(seconds) || seconds < -9223372036854775808.0 ||
      seconds >= 9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(seconds);
}

// The month's window [start of its first day, start of the next month's first day).
std::optional<std::pair<std::int64_t, std::int64_t>> monthWindow(std::int64_t year,
                                                                 std::int64_t month) {
  auto calendar = gregorian();
  auto firstDay = calendar.date(platform::DateComponents{.year = year, .month = month, .day = 1});
  if (!firstDay) return std::nullopt;
  auto nextMonth = calendar.date(Component::month, 1, *firstDay);
  auto lastDay = nextMonth ? calendar.date(Component::day, -1, *nextMonth) : std::nullopt;
  if (!lastDay) return std::nullopt;
  auto upper = calendar.date(Component::day, 1, startOfDay(*lastDay));
  if (!upper) return std::nullopt;
  auto lowerSeconds = wholeSeconds(startOfDay(*firstDay));
  auto upperSeconds = wholeSeconds(*upper);
  if (!lowerSeconds || !upperSeconds) return std::nullopt;
  return std::pair{*lowerSeconds, *upperSeconds};
}

// An optionally signed run of decimal digits filling `piece`, within 64 bits.
std::optional<std::int64_t> parseWholeNumber(std::string_view piece) {
  std::string_view digits = piece;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars takes "-" but not "+": parse the digits and the minus sign only.
  std::string_view number = piece.front() == '+' ? digits : piece;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

void merge(std::map<std::string, std::int32_t>& states, std::string_view date, std::int32_t state) {
  auto [it, inserted] = states.try_emplace(std::string(date), state);
  if (inserted) return;
  std::int32_t& old = it->second;
  if (state == DCWidgetHelper::stateWon) {
    old = state;
  } else if (old == DCWidgetHelper::stateWon) {
    // a win stays
  } else if (state == DCWidgetHelper::stateSecondPriority) {
    old = state;
  }
  // otherwise the first row stays
}

DCDayInfo emptySlot() { return DCDayInfo{}; }

// The longest text the month's query reads or computes: a `dcDate` is ten characters.
constexpr std::size_t kMaximumValueBytes = 1 << 20;

// Says, as the record files' reader does, why the game database gave no month (or only part
// of it): the widget is drawn all the same, and whoever runs it (the widget host) learns why.
void logUnreadable(const std::filesystem::path& path, const std::string& why,
                   const char* drawn = "the month is drawn without its games") {
  platform::OSLog(platform::Bundle::main().bundleIdentifier(), "DCWidgetHelper")
      .log(platform::OSLogType::error, "%{public}s %{public}s; %{public}s",
           {path.string(), why, drawn});
}

// Whether the connection's last failure was a lock the main app held past the busy timeout:
// the app writing, which leaves the month empty by design and is no fault of the file.
bool failedOnLock(const platform::SQLiteDatabase& database) {
  const int code = sqlite3_errcode(database.handle());
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Merges the month's rows read through one connection into `states`. True when a read-only
// connection stopped at a journal that only a read-write connection may roll back.
bool readMonth(const std::filesystem::path& path, std::pair<std::int64_t, std::int64_t> window,
               std::int64_t year, std::int64_t month, bool readOnly,
               std::map<std::string, std::int32_t>& states) {
  std::string error;
  auto database = platform::SQLiteDatabase::open(
      path, {.readOnly = readOnly, .busyTimeout = DCWidgetHelper::databaseBusyTimeout}, &error);
  if (!database) {
    logUnreadable(path, "cannot be opened as the game database: " + error);
    return false;
  }
  // The file comes from the main app: a view or trigger named like its table could run a
  // query that never ends, and a computed column could build a value of a gigabyte per row.
  database->allowOnlyTableReads();
  database->limitValueLength(kMaximumValueBytes);
  auto statement = database->prepare(DCWidgetHelper::monthQuery, &error);
  if (!statement) {
    if (readOnly && database->failedOnHotJournal()) return true;
    if (!failedOnLock(*database)) {
      logUnreadable(path, "cannot be read as the game database: " + error);
    }
    return false;
  }
  if (!statement->bindInt64(1, window.first) || !statement->bindInt64(2, window.second)) {
    return false;
  }
  platform::SQLiteStatement::Step step;
  while ((step = statement->step()) == platform::SQLiteStatement::Step::row) {
    auto date = statement->columnText(0);
    if (!date || date->empty()) continue;
    std::int32_t state = statement->columnInt(1);
    auto parsed = DCWidgetHelper::parseDCDate(*date);
    if (!parsed || parsed->year != year || parsed->month != month) continue;
    merge(states, *date, state);
  }
  if (step != platform::SQLiteStatement::Step::error) return false;
  if (readOnly && database->failedOnHotJournal()) return true;
  if (!failedOnLock(*database)) {
    logUnreadable(path, "could not be read to the end: " + database->errorMessage(),
                  "the month is drawn from the games read before");
  }
  return false;
}

}  // namespace

std::string_view rawValue(DCGameState state) {
  switch (state) {
    case DCGameState::notStarted:
      return "notStarted";
    case DCGameState::inProgress:
      return "inProgress";
    case DCGameState::completed:
      return "completed";
    case DCGameState::disabled:
      return "disabled";
  }
  return "disabled";
}

std::map<std::string, std::int32_t> DCWidgetHelper::loadMonthStates(std::int64_t year,
                                                                    std::int64_t month) {
  std::map<std::string, std::int32_t> states;
  auto container = WidgetHelper::groupContainerURL();
  if (!container) return states;
  const auto path =
      container->appendingPathComponent(std::string(documentFolder) + "Sudoku.db").path();
  if (!platform::FileManager::defaultManager().fileExists(path)) return states;

  auto window = monthWindow(year, month);
  if (!window) return states;

  // Read-only with a bounded wait: the main app may be writing, and the widget must neither
  // change its data nor hang on its locks. A main app stopped mid-transaction leaves a journal
  // that a read-only connection may not roll back, so it could read nothing until the app
  // runs again: then the file is opened for writing to roll back the uncommitted change, as
  // any next connection does, and read.
  if (readMonth(path, *window, year, month, /*readOnly=*/true, states)) {
    states.clear();
    readMonth(path, *window, year, month, /*readOnly=*/false, states);
  }
  return states;
}

std::optional<DCDate> DCWidgetHelper::parseDCDate(std::string_view text) {
  std::int64_t parts[3];
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = text.find('/', start);
    std::string_view piece = text.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (count == 3) return std::nullopt;
    auto value = parseWholeNumber(piece);
    if (!value) return std::nullopt;
    parts[count++] = *value;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (count != 3) return std::nullopt;
  return DCDate{.year = parts[2], .month = parts[0], .day = parts[1]};
}

DCCalendarData DCWidgetHelper::makeCalendarData() {
  const platform::Date now{platform::Clock::now()};
  auto calendar = gregorian();
  const auto components = calendar.dateComponents(now);
  const int year = static_cast<int>(components.year.value_or(1970));
  const int month = static_cast<int>(components.month.value_or(1));
  const int today = static_cast<int>(components.day.value_or(1));

  const auto firstDay =
      calendar.date(platform::DateComponents{.year = year, .month = month, .day = 1})
          .value_or(calendar.startOfDay(now));
  const auto range = calendar.range(Component::day, Component::month, firstDay);
  const int totalDays = range ? static_cast<int>(range->count()) : 0;
  const int weekday =
      static_cast<int>(calendar.component(Component::weekday, firstDay).value_or(1));
  const int leading = (weekday - calendar.firstWeekday() + 7) % 7;

  const auto states = loadMonthStates(year, month);

  DCMonthInfo info{
      .year = year, .month = month, .totalDays = totalDays, .winningDays = 0, .days = {}};
  info.days.reserve(42);
  info.days.insert(info.days.end(), static_cast<std::size_t>(leading), emptySlot());
  for (int d = 1; d <= totalDays; ++d) {
    char key[64];
    std::snprintf(key, sizeof key, "%02d/%02d/%d", month, d, year);
    DCDayInfo day{.day = d,
                  .gameState = DCGameState::disabled,
                  .isCurrentDay = d == today,
                  .isInCurrentMonth = true,
                  .actualGameState = std::nullopt};
    if (auto found = states.find(key); found != states.end()) {
      const std::int32_t state = found->second;
      day.gameState = state == stateInProgress ? DCGameState::inProgress : DCGameState::completed;
      if (state == stateWon) ++info.winningDays;
      day.actualGameState = state;
    } else {
      day.gameState = d < today ? DCGameState::notStarted : DCGameState::disabled;
    }
    if (d > today) day.gameState = DCGameState::disabled;
    info.days.push_back(day);
  }
  while (info.days.size() % 7 != 0) info.days.push_back(emptySlot());

  platform::DateFormatter formatter;
  formatter.setDateFormat("MMMM");
  formatter.setLocale(platform::Locale::current());
  return DCCalendarData{.currentMonth = std::move(info), .monthName = formatter.string(firstDay)};
}

bool DCWidgetHelper::isNewTrophyStyle() {
  auto record = WidgetHelper::readJSONFile("operationRecord.json");
  if (!record || record->empty()) return false;
  const platform::Value* flag = record->find("isNewDCTrophyStyle");
  return flag && flag->asBool() && *flag->asBool();
}

std::string DCWidgetHelper::trophyImageName(int month, int winningDays, int totalDays) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "img_trophy_%02d", month);
  const char* suffix;
  if (isNewTrophyStyle()) {
    if (winningDays >= totalDays && totalDays >= 1) {
      suffix = "_on";
    } else if (winningDays >= 20) {
      suffix = "_off";
    } else if (winningDays >= 10) {
      suffix = "_on_bronze";
    } else {
      suffix = "_off_new";
    }
  } else {
    suffix = winningDays < totalDays ? "_off" : "_on";
  }
  return std::string(prefix) + suffix;
}

}  // namespace widgets
