/*
 * Tests the streak widget helper under a fixed clock and the Europe/Berlin zone. The cases cover
 * makeDayInfos, which builds the row of cycle cells from a win flag, a streak, a win time, a cycle
 * start and a five-day flag. They also cover makeStreakEntry, which reads operationRecord.json and
 * settings.json from the container into a dated entry, and the provider's placeholder, snapshot
 * and timeline. Each case resets the fake environment with startOver and setNow before writing its
 * files. The helpers reduce a row to the weekday list, the complete count and the prefix-and-gift
 * shape that the cases compare.
 */
#include "streak_widget_helper.h"

#include <set>
#include <thread>

#include "streak_provider.h"
#include "widget_test_support.h"

namespace {

using widgets::StreakEntry;
using widgets::StreakWidgetHelper;
using Streak = widgets::testing::WidgetEnvironment;
// Used as streak and cycle start so that their difference leaves 64-bit range. For example, kMax
// minus kMin is 2^64 − 1, which leaves 1 mod 7, so a streak won on Monday marks Sunday and Monday
// complete.
constexpr std::int64_t kMax = INT64_MAX;
constexpr std::int64_t kMin = INT64_MIN;

// Weekday of each cell in row order, from 1 for Monday to 7 for Sunday, as the cases show with
// 2026-03-16, a Monday, as 1.
std::vector<std::int64_t> weekNums(const std::vector<widgets::StreakDayInfo>& cells) {
  std::vector<std::int64_t> out;
  for (const auto& cell : cells) out.push_back(cell.weekNum);
  return out;
}

// Counts complete cells anywhere in the row; expectRowShape separately checks that they form a
// prefix.
int completeCount(const std::vector<widgets::StreakDayInfo>& cells) {
  int n = 0;
  for (const auto& cell : cells) n += cell.isComplete ? 1 : 0;
  return n;
}

// Complete cells come first, and only the last cell is the gift.
void expectRowShape(const std::vector<widgets::StreakDayInfo>& cells) {
  for (std::size_t k = 0; k < cells.size(); ++k) {
    EXPECT_EQ(cells[k].isGift, k + 1 == cells.size()) << "cell " << k;
    // A complete cell after an incomplete one would break the prefix rule; the first cell has no
    // neighbour before it to check.
    if (k > 0 && cells[k].isComplete) {
      EXPECT_TRUE(cells[k - 1].isComplete) << "cell " << k;
    }
  }
}

TEST_F(Streak, CycleRows) {
  struct Case {
    const char* name;
    const char* now;  // Europe/Berlin; 2026-03-15 is a Sunday
    bool winToday;
    std::int64_t streak;
    std::optional<std::int64_t> cycleStart;
    // The cases that give no flag all expect seven cells.
    std::optional<bool> fiveDay;
    // As the cases expect, a nonzero streak marks (streak − start) mod length plus one cells
    // complete, ending today when won and yesterday otherwise. For streak 10 won on Monday, 9 mod
    // 7 = 2, so Saturday, Sunday and Monday are complete. A zero streak gives no complete cells
    // and a row that starts today.
    std::vector<std::int64_t> weekNums;
    int complete;
  };
  // clang-format off
  const Case cases[] = {
      {"7-day, streak 3, Monday", "2026-03-16T12:00:00+01:00", false, 3, 1, std::nullopt,
       {5, 6, 7, 1, 2, 3, 4}, 3},
      {"5-day, streak 7, won Wednesday", "2026-03-18T12:00:00+01:00", true, 7, 1, true,
       {2, 3, 4, 5, 6}, 2},
      {"won on a Sunday, streak 1", "2026-03-15T12:00:00+01:00", true, 1, 1, false,
       {7, 1, 2, 3, 4, 5, 6}, 1},
      {"broken with a stale start 5", "2026-03-16T12:00:00+01:00", false, 0, 5, std::nullopt,
       {1, 2, 3, 4, 5, 6, 7}, 0},
      {"streak 8 starts again", "2026-03-16T12:00:00+01:00", true, 8, 1, std::nullopt,
       {1, 2, 3, 4, 5, 6, 7}, 1},
      {"nothing known", "2026-03-16T12:00:00+01:00", false, 0, std::nullopt, std::nullopt,
       {1, 2, 3, 4, 5, 6, 7}, 0},
      {"gift today", "2026-03-20T12:00:00+01:00", true, 5, 1, true, {1, 2, 3, 4, 5}, 5},
      {"w = 9", "2026-03-16T12:00:00+01:00", true, 10, 1, false, {6, 7, 1, 2, 3, 4, 5}, 3},
      // Past 64 bits the position is that of the true difference.
      {"max - min", "2026-03-16T12:00:00+01:00", true, kMax, kMin, std::nullopt,
       {7, 1, 2, 3, 4, 5, 6}, 2},
      {"max - min + 1", "2026-03-16T12:00:00+01:00", false, kMax, kMin, std::nullopt,
       {6, 7, 1, 2, 3, 4, 5}, 2},
      {"max - 0 + 1", "2026-03-16T12:00:00+01:00", false, kMax, 0, std::nullopt,
       {7, 1, 2, 3, 4, 5, 6}, 1},
      {"min - max", "2026-03-16T12:00:00+01:00", true, kMin, kMax, true, {1, 2, 3, 4, 5}, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setNow(c.now, "Europe/Berlin");
    const double now = seconds(c.now);
    // The win time is one hour before now only when the case won today; otherwise it is none.
    auto cells = StreakWidgetHelper::makeDayInfos(
        c.winToday, c.streak, c.winToday ? std::optional<double>(now - 3600) : std::nullopt,
        c.cycleStart, c.fiveDay);
    EXPECT_EQ(weekNums(cells), c.weekNums);
    EXPECT_EQ(completeCount(cells), c.complete);
    expectRowShape(cells);
  }
}

// A missing file, or one that is not a JSON object, gives zeros and no row, while any object, even
// an empty one, gives a row.
TEST_F(Streak, EntriesFromTheRecordFile) {
  struct Case {
    const char* name;
    std::optional<std::string> record;  // none: no file
    const char* now;                    // Europe/Berlin
    std::int64_t living, streak;
    bool winToday;
    std::size_t cells;  // 0: no row
    int complete;
  };
  // Last minute of a Wednesday. A win at 00:01 Tuesday, 47 h 58 min earlier, keeps the streak,
  // while one at 23:59 Monday, two minutes further back, loses it.
  const char* wed = "2026-03-18T23:59:00+01:00";
  // Win times go into the record as whole seconds since 1970, written as a JSON number.
  auto win = [](const char* iso) {
    return std::to_string(static_cast<std::int64_t>(seconds(iso)));
  };
  auto streakWithWin = [&](const char* iso) {
    return R"({"currentStreakDays":5,"previousWinTimeInterval":)" + win(iso) + "}";
  };
  // Splices `text` raw into the JSON, so callers pass a quoted string or a bare number as the case
  // needs.
  auto opened = [](const char* text) {
    return std::string(R"({"firstOpenTimeString":)") + text + "}";
  };
  // As these cases expect, the streak counts only as an integral JSON number in range: 5.0 counts,
  // while 5.5, text, true and 1e300 give 0. A numeric win time before yesterday zeroes the streak,
  // and a later one or none keeps it. Living days count calendar days only from a "yyyy-MM-dd
  // HH:mm:ss" first-open text, and a future time gives 0. Only a boolean five-day flag and a
  // numeric cycle start are read.
  const Case cases[] = {
      {"no file", std::nullopt, wed, 0, 0, false, 0, 0},
      {"array", "[1]", wed, 0, 0, false, 0, 0},
      {"malformed", R"({"currentStreakDays":)", wed, 0, 0, false, 0, 0},
      {"empty object", "{}", wed, 0, 0, false, 7, 0},
      {"won 00:01 yesterday", streakWithWin("2026-03-17T00:01:00+01:00"), wed, 0, 5, false, 7, 5},
      {"won 23:59 two days ago", streakWithWin("2026-03-16T23:59:00+01:00"), wed, 0, 0, false, 7,
       0},
      {"won tomorrow", streakWithWin("2026-03-19T10:00:00+01:00"), wed, 0, 5, false, 7, 5},
      {"won today", streakWithWin("2026-03-18T08:00:00+01:00"), wed, 0, 5, true, 7, 5},
      {"win as text", R"({"currentStreakDays":5,"previousWinTimeInterval":"1773800000"})", wed, 0,
       5, false, 7, 5},
      {"opened 6 d 23 h ago", opened(R"("2026-03-12 00:59:00")"), wed, 6, 0, false, 7, 0},
      {"opened 7 days ago", opened(R"("2026-03-11 23:59:00")"), wed, 7, 0, false, 7, 0},
      {"opened tomorrow", opened(R"("2026-03-19 00:00:00")"), wed, 0, 0, false, 7, 0},
      {"opening in another pattern", opened(R"("2026-03-11T23:59:00")"), wed, 0, 0, false, 7, 0},
      {"opening as a number", opened("1773000000"), wed, 0, 0, false, 7, 0},
      {"opening empty", opened(R"("")"), wed, 0, 0, false, 7, 0},
      {"streak as text", R"({"currentStreakDays":"5"})", wed, 0, 0, false, 7, 0},
      {"streak 5.0", R"({"currentStreakDays":5.0})", wed, 0, 5, false, 7, 5},
      {"streak 5.5", R"({"currentStreakDays":5.5})", wed, 0, 0, false, 7, 0},
      {"streak true", R"({"currentStreakDays":true})", wed, 0, 0, false, 7, 0},
      {"streak 1e300", R"({"currentStreakDays":1e300})", wed, 0, 0, false, 7, 0},
      {"five-day cycle", R"({"dailyStreakCycleIsFiveDay":true})", wed, 0, 0, false, 5, 0},
      {"five-day flag 1", R"({"dailyStreakCycleIsFiveDay":1})", wed, 0, 0, false, 7, 0},
      {"cycle start 3", R"({"currentStreakDays":3,"dailyStreakCycleStartStreakDay":3})", wed, 0, 3,
       false, 7, 1},
      {"cycle start as text", R"({"currentStreakDays":3,"dailyStreakCycleStartStreakDay":"3"})",
       wed, 0, 3, false, 7, 3},
      {"extreme numbers",
       R"({"currentStreakDays":9223372036854775807,"dailyStreakCycleStartStreakDay":-9223372036854775808})",
       wed, 0, kMax, false, 7, 2},
      // Across the spring change (29 March): calendar days, not 24-hour spans.
      {"opened 6 d 23 h ago across DST", opened(R"("2026-03-23 12:00:00")"),
       "2026-03-30T12:00:00+02:00", 7, 0, false, 7, 0},
      {"won the day before a 23-hour day", streakWithWin("2026-03-29T00:10:00+01:00"),
       "2026-03-30T00:30:00+02:00", 0, 5, false, 7, 5},
      {"won two days before, 24 hours after the 23-hour day began",
       streakWithWin("2026-03-28T23:45:00+01:00"), "2026-03-30T00:30:00+02:00", 0, 0, false, 7, 0},
      {"won on the 23-hour day", streakWithWin("2026-03-29T00:30:00+01:00"),
       "2026-03-29T23:30:00+02:00", 0, 5, true, 7, 5},
      // Across the autumn change (25 October, 25 hours).
      {"won early on the 25-hour day", streakWithWin("2026-10-25T00:05:00+02:00"),
       "2026-10-26T00:30:00+01:00", 0, 5, false, 7, 5},
      {"won the day before the 25-hour day", streakWithWin("2026-10-24T23:59:00+02:00"),
       "2026-10-26T00:30:00+01:00", 0, 0, false, 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the container before each case so that no record or setting carries over from the
    // previous case.
    startOver();
    // The day counts use Berlin calendar days. A first open at 2026-03-23 12:00 with now at
    // 2026-03-30 12:00 spans only 167 hours, yet counts as seven days.
    setNow(c.now, "Europe/Berlin");
    if (c.record) writeFile("operationRecord.json", *c.record);
    const StreakEntry entry = StreakWidgetHelper::makeStreakEntry();
    // The entry is dated exactly at the fake clock's now.
    EXPECT_EQ(entry.date.secondsSince1970, seconds(c.now));
    EXPECT_EQ(entry.livingDays, c.living);
    EXPECT_EQ(entry.streakDays, c.streak);
    EXPECT_EQ(entry.isWinToday, c.winToday);
    // No settings file is written, and every case expects dark mode off.
    EXPECT_FALSE(entry.isDarkMode);
    // A row exists exactly when the case expects cells; the loop moves on without one so that the
    // later checks never read an empty optional.
    ASSERT_EQ(entry.dayInfos.has_value(), c.cells > 0);
    if (!entry.dayInfos) continue;
    EXPECT_EQ(entry.dayInfos->size(), c.cells);
    EXPECT_EQ(completeCount(*entry.dayInfos), c.complete);
    expectRowShape(*entry.dayInfos);
  }
}

// Dark mode comes from themeKind with no record and with an empty record. Once the container is
// gone it comes from the system style, and the row is then absent.
TEST_F(Streak, DarkModeIsResolvedEvenWithoutARecord) {
  writeFile("settings.json", R"({"themeKind":"purple"})");
  EXPECT_TRUE(StreakWidgetHelper::makeStreakEntry().isDarkMode);
  writeFile("operationRecord.json", "{}");
  EXPECT_TRUE(StreakWidgetHelper::makeStreakEntry().isDarkMode);
  // Removing the container hides both files, so only the system style is left to decide.
  removeContainer();
  setSystemStyle("dark");
  const auto entry = StreakWidgetHelper::makeStreakEntry();
  EXPECT_TRUE(entry.isDarkMode);
  EXPECT_FALSE(entry.dayInfos);
}

// Two builds from the same record give seven cells each. Fourteen distinct UUID strings mean no
// identifier repeats within a build or between builds.
TEST_F(Streak, EveryBuildHasNewCellIdentifiers) {
  writeFile("operationRecord.json", R"({"currentStreakDays":3})");
  std::set<std::string> ids;
  for (int build = 0; build < 2; ++build) {
    const auto entry = StreakWidgetHelper::makeStreakEntry();
    for (const auto& cell : *entry.dayInfos) {
      ids.insert(cell.id.uuidString());
    }
  }
  EXPECT_EQ(ids.size(), 14u);
}

// The placeholder ignores the record and settings written just before it: it is dated now, with
// zeros, no row and light mode.
TEST_F(Streak, PlaceholderReadsNoFile) {
  setNow("2026-03-18T12:00:00+01:00", "Europe/Berlin");
  writeFile("operationRecord.json",
            R"({"currentStreakDays":9,"firstOpenTimeString":"2025-01-01 00:00:00"})");
  writeFile("settings.json", R"({"newThemeKind":"dark"})");
  const auto entry = widgets::StreakProvider().placeholder({});
  EXPECT_EQ(entry.date.secondsSince1970, seconds("2026-03-18T12:00:00+01:00"));
  EXPECT_EQ(entry.livingDays, 0);
  EXPECT_EQ(entry.streakDays, 0);
  EXPECT_FALSE(entry.isWinToday);
  EXPECT_FALSE(entry.dayInfos);
  EXPECT_FALSE(entry.isDarkMode);
}

// Each completion must run once, on the calling thread, before getSnapshot or getTimeline returns,
// because the counters are read straight after the calls.
TEST_F(Streak, SnapshotAndTimelineCompleteOnceBeforeReturning) {
  struct Case {
    const char* now;
    const char* reload;
  };
  // Each reload is the same wall-clock time on the next calendar day, so the gap is 23 or 25 hours
  // across a clock change rather than 24.
  const Case cases[] = {
      {"2026-03-18T23:30:00+01:00", "2026-03-19T23:30:00+01:00"},
      {"2026-03-28T23:30:00+01:00", "2026-03-29T23:30:00+02:00"},  // a 23-hour day
      {"2026-10-24T12:00:00+02:00", "2026-10-25T12:00:00+01:00"},  // a 25-hour day
  };
  const widgets::StreakProvider provider;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    startOver();
    setNow(c.now, "Europe/Berlin");
    // The first-open time lies more than 70 days before each case's now, which the snapshot's
    // living-day check relies on.
    writeFile("operationRecord.json",
              R"({"currentStreakDays":4,"firstOpenTimeString":"2026-01-01 00:00:00"})");
    const auto caller = std::this_thread::get_id();

    int snapshots = 0;
    provider.getSnapshot({.isPreview = true}, [&](StreakEntry entry) {
      ++snapshots;
      EXPECT_EQ(std::this_thread::get_id(), caller);
      EXPECT_EQ(entry.streakDays, 4);
      EXPECT_GT(entry.livingDays, 70);
      EXPECT_TRUE(entry.dayInfos);
    });
    EXPECT_EQ(snapshots, 1);

    int timelines = 0;
    provider.getTimeline({}, [&](platform::Timeline<StreakEntry> timeline) {
      ++timelines;
      EXPECT_EQ(std::this_thread::get_id(), caller);
      ASSERT_EQ(timeline.entries.size(), 1u);
      EXPECT_EQ(timeline.entries[0].date.secondsSince1970, seconds(c.now));
      EXPECT_EQ(timeline.entries[0].streakDays, 4);
      EXPECT_EQ(timeline.policy,
                platform::TimelineReloadPolicy::after(platform::Date{seconds(c.reload)}));
    });
    EXPECT_EQ(timelines, 1);
  }
  // A host that passes no completion gets nothing, and nothing breaks.
  provider.getSnapshot({}, nullptr);
  provider.getTimeline({}, nullptr);
}

}  // namespace
