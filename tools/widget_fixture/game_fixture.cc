/*
 * Builds the widgets' fixture files: a fresh SQLite game table filled through GameDatabaseWriter,
 * and two JSON record files. The writer must be used as create, then insert for each row, then
 * commit, and everything between create and commit runs inside one transaction. writeFixture draws
 * all content from one mt19937_64 seeded with options.seed, so the number and order of random()
 * calls decide the output; the same seed, clock and time zone give the same files. Games are
 * spread over the kSpanDays days ending today, and day index 0 is today.
 */
#include "game_fixture.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/foundation/calendar.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/json.h"

namespace fixtures {

namespace {

constexpr std::string_view kSchema = R"(
CREATE TABLE sudokuGame (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  difficulty INTEGER NOT NULL DEFAULT 0,
  puzzle TEXT,
  elapsedTime INTEGER NOT NULL DEFAULT 0,
  mistakes INTEGER NOT NULL DEFAULT 0,
  isDc INTEGER NOT NULL DEFAULT 0,
  dcDate TEXT,
  state INTEGER,
  lastOperationTime INTEGER NOT NULL DEFAULT 0
);
)";

// Eight placeholders, bound by position 1 to 8 in insert, in this column order.
constexpr std::string_view kInsert =
    "INSERT INTO sudokuGame (difficulty, puzzle, elapsedTime, mistakes, isDc, dcDate, state, "
    "lastOperationTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

// Days covered, today included: indexes 0 to 729, where 0 is today.
constexpr int kSpanDays = 730;

void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// A serialization that yields nothing and a failed write both give the same message.
bool writeJSON(const std::filesystem::path& path, const platform::Dictionary& object,
               std::string* error) {
  auto text = platform::JSONSerialization::data(platform::Value(object),
                                                platform::JSONSerialization::prettyPrinted);
  if (!text || !platform::FileManager::defaultManager().write(
                   platform::Data(text->begin(), text->end()), path)) {
    setError(error, "cannot write " + path.string());
    return false;
  }
  return true;
}

// The daily-challenge text of a date: "MM/DD/YYYY".
std::string dcDateText(const platform::Calendar& calendar, platform::Date date) {
  // Missing components fall back to month 1, day 1 and year 1970; %02lld pads month 3 and day 7 to
  // "03/07".
  auto c = calendar.dateComponents(date);
  char text[48];
  std::snprintf(
      text, sizeof text, "%02lld/%02lld/%lld", static_cast<long long>(c.month.value_or(1)),
      static_cast<long long>(c.day.value_or(1)), static_cast<long long>(c.year.value_or(1970)));
  return text;
}

// Draws 0 to 99. Below 30 gives 0, 30 to 79 gives 15, and 80 to 89 gives 25. For 90 to 99, a
// second draw picks 3, 5 or 7, each about 3.3% overall.
std::int64_t gameState(std::mt19937_64& random) {
  const std::uint64_t roll = random() % 100;
  if (roll < 30) return 0;
  if (roll < 80) return 15;
  if (roll < 90) return 25;
  constexpr std::int64_t kOthers[] = {3, 5, 7};
  return kOthers[random() % 3];
}

}  // namespace

std::unique_ptr<GameDatabaseWriter> GameDatabaseWriter::create(const std::filesystem::path& path,
                                                               std::string* error) {
  std::error_code ignored;
  // Removing the sidecar files too keeps a leftover rollback journal or WAL from an earlier
  // database from being applied to the new one; errors such as a missing file are ignored.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::filesystem::remove(path.string() + suffix, ignored);
  }
  std::unique_ptr<GameDatabaseWriter> writer(new GameDatabaseWriter);
  writer->database_ =
      platform::SQLiteDatabase::open(path, {.readOnly = false, .create = true}, error);
  if (!writer->database_) return nullptr;
  // The file is new and rebuilt on any failure, so no journal is needed while filling it.
  if (!writer->database_->execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;", error) ||
      !writer->database_->execute(kSchema, error) || !writer->database_->execute("BEGIN", error)) {
    return nullptr;
  }
  // Prepared once and reused for every row.
  writer->insert_ = writer->database_->prepare(kInsert, error);
  if (!writer->insert_) return nullptr;
  return writer;
}

bool GameDatabaseWriter::insert(const GameRow& row) {
  if (!insert_) return false;
  auto& s = *insert_;
  // Plain values for the columns the widgets never read.
  static constexpr std::string_view kPuzzle =
      "530070000600195000098000060800060003400803001700020006060000280000419005000080079";
  // && stops at the first bind that fails. difficulty and elapsedTime come from the time through
  // %, which keeps the sign in C++: a time of -5 gives difficulty -1 and elapsedTime -5.
  bool bound = s.bindInt64(1, row.lastOperationTime % 4) && s.bindText(2, kPuzzle) &&
               s.bindInt64(3, row.lastOperationTime % 3600) && s.bindInt64(4, 0) &&
               s.bindInt64(5, row.isDc) &&
               (row.dcDate ? s.bindText(6, *row.dcDate) : s.bindNull(6)) &&
               (row.state ? s.bindInt64(7, *row.state) : s.bindNull(7)) &&
               s.bindInt64(8, row.lastOperationTime);
  bool done = bound && s.step() == platform::SQLiteStatement::Step::done;
  // Reset after every attempt, failed ones included, so the next insert can bind and step again;
  // all eight slots are bound each time.
  s.reset();
  return done;
}

bool GameDatabaseWriter::commit(std::string* error) {
  if (!database_) return false;
  // The statement is released before the connection it belongs to.
  insert_.reset();
  // Switches back to the DELETE journal mode after committing. The database is closed whether or
  // not this succeeds, and later insert or commit calls return false.
  bool ok = database_->execute("COMMIT; PRAGMA journal_mode = DELETE;", error);
  database_.reset();
  return ok;
}

bool writeFixture(const std::filesystem::path& folder, const FixtureOptions& options,
                  std::string* error) {
  std::error_code failure;
  // An existing folder is not an error.
  std::filesystem::create_directories(folder, failure);
  if (failure) {
    setError(error, "cannot create " + folder.string() + ": " + failure.message());
    return false;
  }
  std::mt19937_64 random(options.seed);
  const platform::Date now{platform::Clock::now()};
  platform::Calendar calendar(platform::Calendar::Identifier::gregorian);
  using Component = platform::Calendar::Component;

  // The days of the span, today first: their starts and their daily-challenge texts.
  std::vector<std::int64_t> dayStarts(kSpanDays);
  std::vector<std::string> dayTexts(kSpanDays);
  const platform::Date today = calendar.startOfDay(now);
  for (int k = 0; k < kSpanDays; ++k) {
    // Day k is today minus k calendar days; a date the calendar cannot form falls back to today.
    auto day = calendar.date(Component::day, -k, today).value_or(today);
    dayStarts[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(day.secondsSince1970);
    dayTexts[static_cast<std::size_t>(k)] = dcDateText(calendar, day);
  }
  const auto nowSeconds = static_cast<std::int64_t>(now.secondsSince1970);

  auto writer = GameDatabaseWriter::create(folder / "Sudoku.db", error);
  if (!writer) return false;
  for (std::uint64_t i = 0; i < options.rows; ++i) {
    // Each row draws in a fixed order: day index, daily flag, time of day, then the replay or
    // empty-date draws, then the state.
    const auto k = static_cast<std::size_t>(random() % kSpanDays);
    GameRow row;
    row.isDc = random() % 100 < 40 ? 1 : 0;
    row.lastOperationTime = dayStarts[k] + static_cast<std::int64_t>(random() % 86400);
    if (row.isDc) {
      row.dcDate = dayTexts[k];
      // For a tenth of the daily challenges not from today, the play moves to a later day. later
      // is k-1 minus a draw below min(k, 40), so k = 3 yields 2, 1 or 0, and a large k moves 1 to
      // 40 days.
      if (k > 0 && random() % 10 == 0) {  // a challenge replayed on a later day
        const std::size_t later = k - 1 - random() % std::min<std::size_t>(k, 40);
        row.lastOperationTime = dayStarts[later] + static_cast<std::int64_t>(random() % 86400);
      }
    } else if (random() % 2) {
      // Half the other games get an empty dcDate text; the rest keep it NULL.
      row.dcDate = "";
    }
    // Today's random time of day can fall after now, and clamping keeps every row at or before
    // now.
    row.lastOperationTime = std::min(row.lastOperationTime, nowSeconds);
    row.state = gameState(random);
    if (!writer->insert(row)) {
      setError(error, "cannot insert a game row");
      return false;
    }
  }
  if (!writer->commit(error)) return false;

  platform::DateFormatter formatter;
  formatter.setDateFormat("yyyy-MM-dd HH:mm:ss");
  // The fixed en_US_POSIX locale keeps the pattern's output independent of the user's settings.
  formatter.setLocale(platform::Locale("en_US_POSIX"));
  formatter.setCalendar(calendar);
  const std::int64_t streak = static_cast<std::int64_t>(random() % 60);
  const auto firstOpen =
      calendar.date(Component::day, -static_cast<std::int64_t>(random() % 400), now).value_or(now);
  const bool wonToday = random() % 2 == 0;
  const double sinceMidnight = now.secondsSince1970 - today.secondsSince1970;
  // A win today is placed halfway between midnight and now; otherwise it goes one hour before
  // today's start.
  const double lastWin =
      wonToday ? today.secondsSince1970 + sinceMidnight / 2 : today.secondsSince1970 - 3600;
  platform::Dictionary record{
      {"currentStreakDays", streak},
      {"firstOpenTimeString", formatter.string(firstOpen)},
      {"previousWinTimeInterval", lastWin},
      {"dailyStreakCycleStartStreakDay",
       std::max<std::int64_t>(1, streak - static_cast<std::int64_t>(random() % 7))},
      {"dailyStreakCycleIsFiveDay", random() % 2 == 0},
      {"isNewDCTrophyStyle", random() % 2 == 0},
  };
  platform::Dictionary settings{
      {"newThemeKind", options.theme == "dark" ? "dark" : "light"},
      {"themeKind", options.theme == "dark" ? "black" : "white"},
  };
  // settings.json is written only after operationRecord.json succeeded.
  return writeJSON(folder / "operationRecord.json", record, error) &&
         writeJSON(folder / "settings.json", settings, error);
}

}  // namespace fixtures
