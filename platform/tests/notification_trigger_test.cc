// Triggers and the calendar search behind them, the current day, and the system random source.
#include "platform/usernotifications/notification_trigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/foundation/calendar.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/random.h"
#include "platform/foundation/time_zone.h"

namespace {

using platform::Calendar;
using platform::Clock;
using platform::Date;
using platform::DateComponents;
using platform::TimeZone;
using platform::UNCalendarNotificationTrigger;
using platform::UNTimeIntervalNotificationTrigger;

// The string must parse, since the result is dereferenced without a check.
Date at(const char* iso) { return Date{*Clock::parse(iso)}; }

// A fixed clock, zone and locale for one test.
class FixedClock : public ::testing::Test {
 protected:
  void SetUp() override {
    TimeZone::setCurrent("Europe/Berlin");
    platform::Locale::setCurrent("en_US");
  }
  // Clock, zone and locale are set back to their defaults, so tests that fix no zone do not
  // inherit Berlin or a fixed now.
  void TearDown() override {
    Clock::setNow(std::nullopt);
    TimeZone::setCurrent(std::nullopt);
    platform::Locale::setCurrent(std::nullopt);
  }
};

DateComponents full(int y, int mo, int d, int h, int mi, int s) {
  return DateComponents{.year = y, .month = mo, .day = d, .hour = h, .minute = mi, .second = s};
}
// Only the time of day is set, so every calendar day matches.
DateComponents clock(int h, int mi, int s) {
  return DateComponents{.hour = h, .minute = mi, .second = s};
}

// Berlin is UTC+1 before the switch, so 12:00 local is 11:00Z. A match must be strictly later than
// now: with now at 10:00Z, 11:00 local is already due and a full date gets nothing. The skipped
// 02:30 resolves to 01:00Z, which is 03:00 summer time. Of the two 02:30s on 25 October, the
// earlier one is chosen, 00:30Z. Weekday 6 is Friday, and 3 April falls in summer time, so 11:00
// local there is 09:00Z.
TEST_F(FixedClock, CalendarTriggersFindTheNextMatchingInstant) {
  // Europe/Berlin: summer time from 2026-03-29 02:00 to 2026-10-25 03:00. 2026-03-27 is a Friday.
  struct Case {
    const char* name;
    const char* now;
    DateComponents components;
    const char* expected;  // nullptr: no next date
  };
  const Case cases[] = {
      {"full date ahead", "2026-03-27T10:00:00Z", full(2026, 3, 27, 12, 0, 0),
       "2026-03-27T11:00:00Z"},
      {"full date now has passed", "2026-03-27T10:00:00Z", full(2026, 3, 27, 11, 0, 0), nullptr},
      {"full date a second ago", "2026-03-27T10:00:00Z", full(2026, 3, 27, 10, 59, 59), nullptr},
      {"full date that is no day", "2026-01-01T00:00:00Z", full(2026, 2, 30, 9, 0, 0), nullptr},
      {"clock time a second ahead", "2026-03-27T10:00:00Z", clock(11, 0, 1),
       "2026-03-27T10:00:01Z"},
      {"clock time now: tomorrow", "2026-03-27T10:00:00Z", clock(11, 0, 0), "2026-03-28T10:00:00Z"},
      {"clock time skipped by summer time", "2026-03-28T12:00:00Z", clock(2, 30, 0),
       "2026-03-29T01:00:00Z"},
      {"clock time repeated by winter time: the first", "2026-10-24T12:00:00Z", clock(2, 30, 0),
       "2026-10-25T00:30:00Z"},
      {"weekday today, later", "2026-03-27T10:00:00Z",
       DateComponents{.hour = 12, .minute = 0, .second = 0, .weekday = 6}, "2026-03-27T11:00:00Z"},
      {"weekday next week, wall clock kept", "2026-03-27T10:00:00Z",
       DateComponents{.hour = 11, .minute = 0, .second = 0, .weekday = 6}, "2026-04-03T09:00:00Z"},
      {"day of month this month", "2026-03-27T10:00:00Z",
       DateComponents{.day = 31, .hour = 9, .minute = 0, .second = 0}, "2026-03-31T07:00:00Z"},
      {"day of month skips short months", "2026-04-01T10:00:00Z",
       DateComponents{.day = 31, .hour = 9, .minute = 0, .second = 0}, "2026-05-31T07:00:00Z"},
      {"29 February two years on", "2026-03-27T10:00:00Z",
       DateComponents{.month = 2, .day = 29, .hour = 0, .minute = 0, .second = 0},
       "2028-02-28T23:00:00Z"},
      {"hour out of range", "2026-03-27T10:00:00Z", clock(24, 0, 0), nullptr},
      {"weekday out of range", "2026-03-27T10:00:00Z",
       DateComponents{.hour = 9, .minute = 0, .second = 0, .weekday = 8}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clock::setNow(*Clock::parse(c.now));
    // Both values of repeats must give the same next date, so repeating changes nothing about the
    // first match.
    for (bool repeats : {false, true}) {
      UNCalendarNotificationTrigger trigger(c.components, repeats);
      EXPECT_EQ(trigger.repeats(), repeats);
      auto next = trigger.nextTriggerDate();
      if (!c.expected) {
        EXPECT_FALSE(next);
      } else {
        ASSERT_TRUE(next);
        EXPECT_EQ(next->secondsSince1970, at(c.expected).secondsSince1970);
        // The same answer from a calendar the caller holds.
        EXPECT_EQ(trigger.nextTriggerDate(Calendar::current(), at(c.now)), next);
      }
    }
  }
}

// The zone is read when the next date is asked for, not when the trigger is made. At 00:00Z it is
// already 09:00 in Tokyo, and that is not strictly later, so the next match moves to the following
// day.
TEST_F(FixedClock, CalendarTriggersFollowTheCurrentZone) {
  Clock::setNow(*Clock::parse("2026-06-01T00:00:00Z"));
  UNCalendarNotificationTrigger daily(clock(9, 0, 0), true);
  EXPECT_EQ(daily.nextTriggerDate(), at("2026-06-01T07:00:00Z"));
  TimeZone::setCurrent("Asia/Tokyo");
  EXPECT_EQ(daily.nextTriggerDate(), at("2026-06-02T00:00:00Z"));
}

// An instant outside the calendar's range yields components with the field unset, not a clamped
// value.
TEST_F(FixedClock, InstantsBeyondTheCalendarsRangeHaveNoComponents) {
  const Calendar calendar = Calendar::current();
  EXPECT_TRUE(calendar.dateComponents(Date{1.8e14}).year);  // inside, some 5.7 million years on
  EXPECT_FALSE(calendar.dateComponents(Date{9.2e15}).year);
  EXPECT_FALSE(calendar.dateComponents(Date{-9.2e15}).hour);
}

// In March, before the switch, Berlin's Friday runs over the half-open span from 23:00Z Thursday
// to 23:00Z Friday.
TEST_F(FixedClock, TodayIsTheDayOfNowInTheCurrentZone) {
  Clock::setNow(*Clock::parse("2026-03-27T22:30:00Z"));  // 23:30 on Friday in Berlin
  const Calendar calendar = Calendar::current();
  EXPECT_TRUE(calendar.isDateInToday(at("2026-03-26T23:00:00Z")));   // Friday 00:00
  EXPECT_TRUE(calendar.isDateInToday(at("2026-03-27T22:59:59Z")));   // Friday 23:59:59
  EXPECT_FALSE(calendar.isDateInToday(at("2026-03-27T23:00:00Z")));  // Saturday 00:00
  EXPECT_FALSE(calendar.isDateInToday(at("2026-03-26T22:59:59Z")));  // Thursday
}

// Intervals that are zero, negative or NaN are refused, and so is a repeating interval under 60
// seconds; a half-second one-shot is allowed.
TEST(TimeIntervalTrigger, RefusesWhatThePlatformRefusesAndCountsFromItsStart) {
  EXPECT_FALSE(UNTimeIntervalNotificationTrigger::make(0, false));
  EXPECT_FALSE(UNTimeIntervalNotificationTrigger::make(-5, false));
  EXPECT_FALSE(UNTimeIntervalNotificationTrigger::make(std::nan(""), false));
  EXPECT_FALSE(UNTimeIntervalNotificationTrigger::make(59.9, true));
  ASSERT_TRUE(UNTimeIntervalNotificationTrigger::make(0.5, false));

  auto once = UNTimeIntervalNotificationTrigger::make(60, false, Date{1000});
  auto every = UNTimeIntervalNotificationTrigger::make(60, true, Date{1000});
  ASSERT_TRUE(once && every);
  struct Case {
    double after;
    std::optional<double> once, every;
  };
  // With start 1000 and interval 60, the first firing is 1060. A one-shot has no date at or after
  // 1060. A repeating trigger returns the next multiple strictly after the instant: 1179 gives
  // 1180, and 1180 gives 1240.
  const Case cases[] = {
      {999, 1060, 1060},          {1059.5, 1060, 1060},       {1060, std::nullopt, 1120},
      {1179, std::nullopt, 1180}, {1180, std::nullopt, 1240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    auto value = [](std::optional<Date> d) {
      return d ? std::optional<double>(d->secondsSince1970) : std::nullopt;
    };
    EXPECT_EQ(value(once->nextTriggerDate(Date{c.after})), c.once);
    EXPECT_EQ(value(every->nextTriggerDate(Date{c.after})), c.every);
  }

  // Without a start date, the start is taken from the clock's now, and nextTriggerDate() without
  // arguments also measures from now.
  Clock::setNow(5000);
  auto fresh = UNTimeIntervalNotificationTrigger::make(90, false);
  EXPECT_EQ(fresh->startDate(), Date{5000});
  EXPECT_EQ(fresh->nextTriggerDate(), Date{5090});
  Clock::setNow(5090);
  EXPECT_FALSE(fresh->nextTriggerDate());
  Clock::setNow(std::nullopt);
}

// Here either answer passes, no date or one later than the instant, but never a date at or before
// it.
TEST(TimeIntervalTrigger, ARepeatingNextDateIsLaterThanTheInstantOrThereIsNone) {
  // A start so far back that the whole intervals since it cannot be counted in doubles.
  auto ancient = UNTimeIntervalNotificationTrigger::make(60, true, Date{-1.7e308});
  ASSERT_TRUE(ancient);
  for (double after : {0.0, 1.8e9, 1e15}) {
    SCOPED_TRACE(after);
    if (auto next = ancient->nextTriggerDate(Date{after})) {
      EXPECT_GT(next->secondsSince1970, after);
    }
  }
}

TEST(SystemRandomNumberGenerator, BoundedDrawsCoverTheRangeAndStayInIt) {
  using platform::SystemRandomNumberGenerator;
  // A bound of 0 or 1 returns 0.
  EXPECT_EQ(SystemRandomNumberGenerator::next(0), 0u);
  EXPECT_EQ(SystemRandomNumberGenerator::next(1), 0u);
  std::set<std::uint64_t> seen;
  // Two hundred draws below 3 are expected to show all three values; the chance of missing one is
  // about 3 × (2/3)^200.
  for (int i = 0; i < 200; ++i) seen.insert(SystemRandomNumberGenerator::next(3));
  EXPECT_EQ(seen, (std::set<std::uint64_t>{0, 1, 2}));
  const std::uint64_t big = (std::uint64_t{1} << 63) + 1;  // most draws of 64 bits are refused
  for (int i = 0; i < 50; ++i) EXPECT_LT(SystemRandomNumberGenerator::next(big), big);
}

}  // namespace
