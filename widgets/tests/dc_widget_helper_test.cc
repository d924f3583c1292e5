/*
 * Tests the month model behind the DC widget. makeCalendarData turns the fixture's clock, zone and
 * locale into a grid of day slots, and loadMonthStates reads one state per date text from the game
 * database that writeGames fills. The tests check the grid shape, day states around today, how
 * rows of one date merge, which operation times count, how date text parses, trophy names from the
 * record file, and that broken, locked or half-written databases give an empty month without
 * creating files. Table-driven tests that write files call startOver before each row, so no file
 * from an earlier row carries over.
 */
#include "dc_widget_helper.h"

#include <functional>
#include <map>

#include "platform/sqlite/sqlite_database.h"
#include "widget_test_support.h"

namespace {

namespace fs = std::filesystem;
using fixtures::GameRow;
using widgets::DCCalendarData;
using widgets::DCDate;
using widgets::DCGameState;
using widgets::DCWidgetHelper;
using DCMonth = widgets::testing::WidgetEnvironment;
using States = std::map<std::string, std::int32_t>;

// Whole seconds from ISO text with an offset, the unit the rows store in lastOperationTime.
std::int64_t at(const std::string& iso) { return static_cast<std::int64_t>(DCMonth::seconds(iso)); }

// One game row; isDc defaults to 1, so a row counts unless a case passes 0, and a nullopt date or
// state leaves that column empty.
GameRow game(std::optional<std::string> date, std::optional<std::int64_t> state,
             std::int64_t lastOperationTime, std::int64_t isDc = 1) {
  return GameRow{.dcDate = std::move(date),
                 .state = state,
                 .isDc = isDc,
                 .lastOperationTime = lastOperationTime};
}

// Leading empty slots of a month model.
int leadingSlots(const DCCalendarData& data) {
  // Counts day-0 slots only up to the first numbered day, so trailing empty slots are not counted;
  // for February 2026 in Berlin with Monday weeks this gives 6.
  int n = 0;
  while (n < static_cast<int>(data.currentMonth.days.size()) &&
         data.currentMonth.days[static_cast<std::size_t>(n)].day == 0) {
    ++n;
  }
  return n;
}

const widgets::DCDayInfo& dayOf(const DCCalendarData& data, int day) {
  // Slot index is leading + day - 1; with 6 leading slots, day 15 is slot 20.
  return data.currentMonth.days[static_cast<std::size_t>(leadingSlots(data) + day - 1)];
}

// The model with no games: past days not started, today and later disabled, no wins.
void expectEmptyMonth(const DCCalendarData& data, int today) {
  // With no games there are no wins and no stored state on any day.
  EXPECT_EQ(data.currentMonth.winningDays, 0);
  for (int d = 1; d <= data.currentMonth.totalDays; ++d) {
    SCOPED_TRACE("day " + std::to_string(d));
    const auto& info = dayOf(data, d);
    // Today without a game is drawn like later days (disabled), not like past days.
    EXPECT_EQ(info.gameState, d < today ? DCGameState::notStarted : DCGameState::disabled);
    EXPECT_EQ(info.isCurrentDay, d == today);
    EXPECT_FALSE(info.actualGameState);
  }
}

TEST_F(DCMonth, GridFollowsTheMonthTheZoneAndTheFirstWeekday) {
  struct Case {
    const char* now;
    const char* zone;
    const char* locale;
    int year, month, totalDays, leading, slots;
    const char* monthName;
  };
  // The zone picks the month and the locale's first weekday picks the leading count; a row of
  // expected slots is 7, so the slot count is the smallest multiple of 7 holding leading + days.
  const Case cases[] = {
      // February 2026 starts on a Sunday: four full rows when weeks start on Sunday.
      {"2026-02-10T12:00:00Z", "America/New_York", "en_US", 2026, 2, 28, 0, 28, "February"},
      {"2026-02-10T12:00:00Z", "Europe/Berlin", "de_DE", 2026, 2, 28, 6, 35, "Februar"},
      // March 2026 starts on a Sunday, the last day of a Monday week: six rows.
      {"2026-03-15T12:00:00Z", "Europe/Berlin", "de_DE", 2026, 3, 31, 6, 42, "März"},
      {"2026-03-15T12:00:00Z", "Europe/Berlin", "en_US", 2026, 3, 31, 0, 35, "March"},
      // The same instant is 1 April in Berlin and still 31 March in New York.
      {"2026-03-31T23:30:00Z", "Europe/Berlin", "en_US", 2026, 4, 30, 3, 35, "April"},
      {"2026-03-31T23:30:00Z", "America/New_York", "en_US", 2026, 3, 31, 0, 35, "March"},
      {"2024-02-29T12:00:00Z", "Asia/Tokyo", "en_US", 2024, 2, 29, 4, 35, "February"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.now) + " " + c.zone + " " + c.locale);
    setNow(c.now, c.zone, c.locale);
    const auto data = DCWidgetHelper::makeCalendarData();
    const auto& month = data.currentMonth;
    EXPECT_EQ(month.year, c.year);
    EXPECT_EQ(month.month, c.month);
    EXPECT_EQ(month.totalDays, c.totalDays);
    EXPECT_EQ(data.monthName, c.monthName);
    ASSERT_EQ(month.days.size(), static_cast<std::size_t>(c.slots));
    EXPECT_EQ(leadingSlots(data), c.leading);
    for (std::size_t i = 0; i < month.days.size(); ++i) {
      const auto& slot = month.days[i];
      // Slot i holds day i - leading + 1; with leading 6 in February, slot 6 is day 1 and slot 34
      // would be day 29, past 28, so it is a trailing empty slot.
      const int expectedDay = static_cast<int>(i) - c.leading + 1;
      const bool inMonth = expectedDay >= 1 && expectedDay <= c.totalDays;
      EXPECT_EQ(slot.day, inMonth ? expectedDay : 0) << "slot " << i;
      EXPECT_EQ(slot.isInCurrentMonth, inMonth) << "slot " << i;
      if (!inMonth) {
        // Empty slots before or after the month are always disabled.
        EXPECT_EQ(slot.gameState, DCGameState::disabled) << "slot " << i;
      }
    }
  }
}

// A stored 0 is in progress and 15, 25 or 7 are completed on past days and today; every day after
// today is disabled whatever it holds.
TEST_F(DCMonth, StatesOfPastTodayAndLaterDays) {
  setNow("2026-03-15T12:00:00+01:00", "Europe/Berlin");
  const auto played = at("2026-03-15T09:00:00+01:00");
  writeGames({
      game("03/10/2026", 0, played),
      game("03/11/2026", 15, played),
      game("03/12/2026", 25, played),
      game("03/13/2026", 7, played),
      game("03/15/2026", 0, played),
      game("03/16/2026", 15, played),  // a later day: drawn disabled, still a win
      game("03/17/2026", 0, played),
  });
  const auto data = DCWidgetHelper::makeCalendarData();
  struct Expect {
    int day;
    DCGameState state;
    std::optional<std::int32_t> actual;
  };
  // actualGameState keeps the raw merged value even on disabled later days.
  const Expect expectations[] = {
      {9, DCGameState::notStarted, std::nullopt},
      {10, DCGameState::inProgress, 0},
      {11, DCGameState::completed, 15},
      {12, DCGameState::completed, 25},
      {13, DCGameState::completed, 7},
      {14, DCGameState::notStarted, std::nullopt},  // yesterday without a game
      {15, DCGameState::inProgress, 0},             // today
      {16, DCGameState::disabled, 15},
      {17, DCGameState::disabled, 0},
      {18, DCGameState::disabled, std::nullopt},
  };
  for (const auto& e : expectations) {
    SCOPED_TRACE("day " + std::to_string(e.day));
    const auto& info = dayOf(data, e.day);
    EXPECT_EQ(info.gameState, e.state) << widgets::rawValue(info.gameState);
    EXPECT_EQ(info.actualGameState, e.actual);
    EXPECT_EQ(info.isCurrentDay, e.day == 15);
    EXPECT_TRUE(info.isInCurrentMonth);
  }
  // Only a state of 15 is a win: day 11 and the later day 16 give 2, while 25, 7 and the 0s do not
  // count.
  EXPECT_EQ(data.currentMonth.winningDays, 2);
}

// The same late hour first without a game, then with a won one, so only the row changes the state.
TEST_F(DCMonth, TodayWithoutAGameIsDisabledAndCompletedWithOne) {
  setNow("2026-03-15T23:59:00+01:00", "Europe/Berlin");
  expectEmptyMonth(DCWidgetHelper::makeCalendarData(), 15);
  writeGames({game("03/15/2026", 15, at("2026-03-15T23:00:00+01:00"))});
  const auto data = DCWidgetHelper::makeCalendarData();
  EXPECT_EQ(dayOf(data, 15).gameState, DCGameState::completed);
  EXPECT_EQ(data.currentMonth.winningDays, 1);
}

// Each case puts two rows on one date, the second an hour later; the merged values show a fixed
// precedence, 15 over 25 over 7 over 3 over 0, that ignores which row was played last.
TEST_F(DCMonth, RowsOfOneDateMerge) {
  setNow("2026-03-28T12:00:00+01:00", "Europe/Berlin");
  struct Case {
    std::int64_t first, second, merged;
  };
  const Case cases[] = {{25, 15, 15}, {15, 25, 15}, {7, 25, 25}, {25, 7, 25}, {7, 3, 7},
                        {0, 25, 25},  {0, 15, 15},  {15, 0, 15}, {3, 0, 3},   {15, 15, 15}};
  std::vector<GameRow> rows;
  States expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    char date[32];
    // Case i is on March i + 1, zero-padded like the app writes it ("03/01/2026").
    std::snprintf(date, sizeof date, "03/%02zu/2026", i + 1);
    rows.push_back(game(date, cases[i].first, at("2026-03-20T10:00:00+01:00")));
    rows.push_back(game(date, cases[i].second, at("2026-03-20T11:00:00+01:00")));
    expected[date] = static_cast<std::int32_t>(cases[i].merged);
  }
  writeGames(rows);
  EXPECT_EQ(DCWidgetHelper::loadMonthStates(2026, 3), expected);
  const auto data = DCWidgetHelper::makeCalendarData();
  // Merged 15 on cases 0, 1, 6, 7 and 9 gives 5 wins.
  EXPECT_EQ(data.currentMonth.winningDays, 5);
  // Day 3 is case {7, 25}: merged 25 draws as completed but adds no win.
  EXPECT_EQ(dayOf(data, 3).gameState, DCGameState::completed);  // merged 25: finished, no win
  // Day 9 is case {3, 0}: merged 3 is also completed.
  EXPECT_EQ(dayOf(data, 9).gameState, DCGameState::completed);  // merged 3
}

// A row counts only when its operation time lies in the month's local window, from its first
// second up to but not including the next month's first second, and its date text parses to that
// month and year.
TEST_F(DCMonth, OnlyGamesOfTheMonthPlayedInTheMonthCount) {
  setNow("2026-04-15T12:00:00+02:00", "Europe/Berlin");
  const auto today = at("2026-04-15T10:00:00+02:00");
  writeGames({
      game("03/31/2026", 15, today),                            // last month's game played today
      game("04/01/2026", 15, at("2026-04-01T00:00:00+02:00")),  // the window's first second
      game("04/02/2026", 15, at("2026-03-31T23:59:59+02:00")),  // before the window
      game("04/03/2026", 0, at("2026-04-30T23:59:59+02:00")),   // the window's last second
      game("04/04/2026", 15, at("2026-05-01T00:00:00+02:00")),  // the window's end
      game("4/7/2026", 15, today),                              // passes, matches no day
      game("04/08/2026 ", 15, today),                           // does not parse
      game("04/31/2026", 15, today),                            // parses, matches no day
      game(std::nullopt, 15, today),
      game("", 15, today),
      game("04/09/2026", 15, today, /*isDc=*/0),
      game("04/10/2026", std::nullopt, today),  // a NULL state reads as 0
      game("04/12/2025", 15, today),
  });
  // Keys are the stored text: "4/7/2026" and "04/31/2026" parse into April and are kept, but the
  // calendar finds neither on a day; the trailing-blank, NULL, empty, non-DC, other-year and
  // out-of-window rows are dropped.
  EXPECT_EQ(DCWidgetHelper::loadMonthStates(2026, 4), (States{{"04/01/2026", 15},
                                                              {"04/03/2026", 0},
                                                              {"4/7/2026", 15},
                                                              {"04/31/2026", 15},
                                                              {"04/10/2026", 0}}));
  // March's window holds the game of 2 April, whose date names April.
  EXPECT_EQ(DCWidgetHelper::loadMonthStates(2026, 3), States{});

  // The unpadded and impossible dates hold 15 yet give no win, so wins are counted only on grid
  // days; day 7 stays not started.
  const auto data = DCWidgetHelper::makeCalendarData();
  EXPECT_EQ(data.currentMonth.winningDays, 1);
  EXPECT_EQ(dayOf(data, 1).gameState, DCGameState::completed);
  EXPECT_EQ(dayOf(data, 2).gameState, DCGameState::notStarted);
  EXPECT_EQ(dayOf(data, 3).gameState, DCGameState::inProgress);
  EXPECT_EQ(dayOf(data, 7).gameState, DCGameState::notStarted);
  EXPECT_EQ(dayOf(data, 10).gameState, DCGameState::inProgress);
}

// Month, day and year, slash-separated, each a signed decimal fitting 64 bits, with no range check
// and nothing else around them; the result orders fields as year, month, day.
TEST(DCDateText, ParsesThreeWholeNumbers) {
  struct Case {
    const char* text;
    std::optional<DCDate> date;
  };
  const Case cases[] = {
      {"03/07/2026", DCDate{2026, 3, 7}},
      {"3/7/2026", DCDate{2026, 3, 7}},
      {"02/30/2026", DCDate{2026, 2, 30}},  // no range check
      {"13/00/2026", DCDate{2026, 13, 0}},
      {"+03/-07/0002026", DCDate{2026, 3, -7}},
      {"01/01/-9223372036854775808", DCDate{INT64_MIN, 1, 1}},
      {"01/01/9223372036854775808", std::nullopt},  // past 64 bits
      {"03/07/2026 ", std::nullopt},
      {" 03/07/2026", std::nullopt},
      {"03/07", std::nullopt},
      {"03/07/2026/", std::nullopt},
      {"03//2026", std::nullopt},
      {"+/07/2026", std::nullopt},
      {"-/07/2026", std::nullopt},
      {"+-3/07/2026", std::nullopt},
      {"0x3/07/2026", std::nullopt},
      {"03-07-2026", std::nullopt},
      {"", std::nullopt},
      {"//", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DCWidgetHelper::parseDCDate(c.text), c.date);
  }
}

// Old style: on only when every day is won, else off. New style: all days won with at least one
// day is on, 20 to 30 of 31 is off, 10 to 19 is bronze, fewer is off_new. Only a JSON true turns
// the new style on.
TEST_F(DCMonth, TrophyNamesByStyleAndWins) {
  struct Case {
    std::optional<const char*> record;  // none: no file
    int month, winning, total;
    const char* name;
  };
  const char* newStyle = R"({"isNewDCTrophyStyle":true})";
  const Case cases[] = {
      {newStyle, 3, 31, 31, "img_trophy_03_on"},
      {newStyle, 3, 30, 31, "img_trophy_03_off"},
      {newStyle, 3, 20, 31, "img_trophy_03_off"},
      {newStyle, 3, 19, 31, "img_trophy_03_on_bronze"},
      {newStyle, 3, 12, 31, "img_trophy_03_on_bronze"},
      {newStyle, 3, 10, 31, "img_trophy_03_on_bronze"},
      {newStyle, 3, 9, 31, "img_trophy_03_off_new"},
      {newStyle, 12, 0, 0, "img_trophy_12_off_new"},  // a full month needs at least one day
      {R"({"isNewDCTrophyStyle":false})", 3, 31, 31, "img_trophy_03_on"},
      {std::nullopt, 3, 31, 31, "img_trophy_03_on"},
      {std::nullopt, 3, 30, 31, "img_trophy_03_off"},
      {std::nullopt, 11, 0, 30, "img_trophy_11_off"},
      {R"({"isNewDCTrophyStyle":"true"})", 3, 12, 31, "img_trophy_03_off"},
      {R"({"isNewDCTrophyStyle":1})", 3, 12, 31, "img_trophy_03_off"},
      {"[true]", 3, 12, 31, "img_trophy_03_off"},
      {"{}", 3, 12, 31, "img_trophy_03_off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.record.value_or("<no file>")) + " " + c.name);
    // Cleared each row so a record file from an earlier row cannot decide a row that writes none.
    startOver();
    if (c.record) writeFile("operationRecord.json", *c.record);
    EXPECT_EQ(DCWidgetHelper::trophyImageName(c.month, c.winning, c.total), c.name);
  }
}

TEST_F(DCMonth, UnreadableDatabasesGiveAnEmptyMonth) {
  using Holder = std::unique_ptr<platform::SQLiteDatabase>;
  struct Case {
    const char* name;
    std::function<Holder(DCMonth&)> setUp;
  };
  const auto played = at("2026-03-10T10:00:00+01:00");
  const std::vector<GameRow> rows = {game("03/10/2026", 15, played)};
  // A database the main app never made: a new file with `sql` run in it.
  const auto madeWith = [](std::string sql) {
    return [sql = std::move(sql)](DCMonth& t) {
      auto db =
          platform::SQLiteDatabase::open(t.databasePath(), {.readOnly = false, .create = true});
      EXPECT_TRUE(db->execute(sql));
      return Holder();
    };
  };
  // Every case must give the same empty March; only the way the database is unusable differs.
  const Case cases[] = {
      {"no container",
       [](DCMonth& t) {
         t.removeContainer();
         return Holder();
       }},
      {"no database", [](DCMonth&) { return Holder(); }},
      {"not a database",
       [](DCMonth& t) {
         t.writeFile("Sudoku.db", std::string(4096, 'x'));
         return Holder();
       }},
      {"a folder named like the database",
       [](DCMonth& t) {
         fs::create_directories(t.databasePath());
         return Holder();
       }},
      {"no game table", madeWith("CREATE TABLE other (x)")},
      {"a view in place of the game table (it could run without end)",
       madeWith("CREATE VIEW sudokuGame AS SELECT '03/10/2026' AS dcDate, 15 AS state, "
                "1 AS isDc, 1773136800 AS lastOperationTime")},
      {"a computed column making a value of megabytes per row",
       madeWith("CREATE TABLE sudokuGame (dcDate TEXT, state INTEGER, lastOperationTime INTEGER, "
                "isDc AS (length(printf('%.*c', 2000000, 'x')) > 0));"
                "INSERT INTO sudokuGame (dcDate, state, lastOperationTime) "
                "VALUES ('03/10/2026', 15, 1773136800)")},
      {"a writer holding an exclusive lock",
       [rows](DCMonth& t) {
         // The returned writer stays open with its exclusive lock and its uncommitted delete while
         // the widget reads.
         t.writeGames(rows);
         auto writer = platform::SQLiteDatabase::open(t.databasePath(), {.readOnly = false});
         EXPECT_TRUE(writer->execute("BEGIN EXCLUSIVE; DELETE FROM sudokuGame;"));
         return writer;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    setNow("2026-03-15T12:00:00+01:00", "Europe/Berlin");
    // `held` keeps any returned connection, and with it any lock, alive to the end of the
    // iteration.
    Holder held = c.setUp(*this);
    // Recorded first so the last check shows loading neither created nor removed the file.
    const bool hadDatabase = fs::exists(databasePath());
    EXPECT_EQ(DCWidgetHelper::loadMonthStates(2026, 3), States{});
    const auto data = DCWidgetHelper::makeCalendarData();
    // The grid does not depend on the database: 35 slots and the month name still appear.
    EXPECT_EQ(data.currentMonth.days.size(), 35u);
    EXPECT_EQ(data.monthName, "March");
    expectEmptyMonth(data, 15);
    EXPECT_EQ(fs::exists(databasePath()), hadDatabase);  // nothing created
  }
}

// A writer that has begun a write and changed rows must not make the reader see the uncommitted
// rows or nothing; in both journal modes the reader gets the committed state, then the new one
// after COMMIT.
TEST_F(DCMonth, AWriterMidTransactionNeverHidesCommittedGames) {
  for (const char* journal : {"DELETE", "WAL"}) {
    SCOPED_TRACE(journal);
    startOver();
    setNow("2026-03-15T12:00:00+01:00", "Europe/Berlin");
    writeGames({game("03/10/2026", 15, at("2026-03-10T10:00:00+01:00"))});
    auto writer = platform::SQLiteDatabase::open(databasePath(), {.readOnly = false});
    ASSERT_TRUE(writer->execute(std::string("PRAGMA journal_mode = ") + journal));
    ASSERT_TRUE(
        writer->execute("BEGIN IMMEDIATE; UPDATE sudokuGame SET state = 0;"
                        "INSERT INTO sudokuGame (isDc, dcDate, state, lastOperationTime) "
                        "VALUES (1, '03/11/2026', 15, 1773136800);"));
    EXPECT_EQ(DCWidgetHelper::loadMonthStates(2026, 3), (States{{"03/10/2026", 15}}));
    ASSERT_TRUE(writer->execute("COMMIT"));
    EXPECT_EQ(DCWidgetHelper::loadMonthStates(2026, 3),
              (States{{"03/10/2026", 0}, {"03/11/2026", 15}}));
  }
}

TEST_F(DCMonth, AJournalLeftByAnAppStoppedMidWriteIsRolledBackAndTheMonthRead) {
  setNow("2026-03-15T12:00:00+01:00", "Europe/Berlin");
  writeGames({game("03/10/2026", 15, at("2026-03-10T10:00:00+01:00")),
              game("03/11/2026", 25, at("2026-03-11T10:00:00+01:00"))});
  // What a main app killed mid-transaction leaves: pages of the uncommitted change in the file
  // and the journal that undoes them, with no lock held. Made on a copy while a transaction
  // that overflows the page cache is open.
  const std::string database = databasePath().string();
  const std::string staging = database + ".staging";
  fs::copy_file(database, staging);
  {
    auto writer = platform::SQLiteDatabase::open(staging, {.readOnly = false});
    ASSERT_TRUE(writer);
    ASSERT_TRUE(
        writer->execute("PRAGMA cache_size = 1; BEGIN;"
                        "UPDATE sudokuGame SET state = 0, puzzle = hex(randomblob(100000));"));
    ASSERT_TRUE(fs::exists(staging + "-journal"));
    // Overwrites the real database with the spilled file and places the journal next to it,
    // leaving a hot journal with no lock.
    fs::copy_file(staging, database, fs::copy_options::overwrite_existing);
    fs::copy_file(staging + "-journal", database + "-journal");
    // Rolling back the copy leaves the files placed at the real path untouched.
    ASSERT_TRUE(writer->execute("ROLLBACK"));
  }
  EXPECT_EQ(DCWidgetHelper::loadMonthStates(2026, 3),
            (States{{"03/10/2026", 15}, {"03/11/2026", 25}}));
  // After the read, the committed 15 on the 10th is the only win; the 25 on the 11th is not one.
  EXPECT_EQ(DCWidgetHelper::makeCalendarData().currentMonth.winningDays, 1);
}

}  // namespace
