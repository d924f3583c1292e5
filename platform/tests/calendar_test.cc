/*
 * Checks how the current time zone and locale are chosen, and how a Gregorian calendar built on
 * them does day arithmetic, converts components and rejects out-of-range values, including across
 * daylight-saving changes. The Zoned fixture sets zone and locale in code and clears every
 * override in TearDown, so each test starts again from the profile-then-environment order. Parsing
 * with a fixed pattern and ISO printing are checked last, both as functions of the current zone.
 * Instants are built from ISO strings that carry their own offset, so expected values do not
 * depend on the zone under test.
 */
#include "platform/foundation/calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/iso_date_printer.h"
#include "platform/foundation/json.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/time_zone.h"

namespace {

using platform::Calendar;
using platform::Date;
using platform::DateFormatter;
using platform::DeviceProfile;
using platform::Locale;
using platform::TimeZone;
using Component = Calendar::Component;

// Fixes the current zone and locale for one test and restores the usual order afterwards.
class Zoned : public ::testing::Test {
 protected:
  // Clearing all three overrides sends lookups back to the profile and then the environment;
  // without this a zone set in one test would carry into the next.
  void TearDown() override {
    TimeZone::setCurrent(std::nullopt);
    Locale::setCurrent(std::nullopt);
    DeviceProfile::setCurrent(std::nullopt);
  }
  static void use(const char* zone, const char* locale = "en_US") {
    TimeZone::setCurrent(zone);
    Locale::setCurrent(locale);
  }
  static Calendar gregorian() { return Calendar(Calendar::Identifier::gregorian); }
  // Dereferencing the parse result assumes every string passed here parses, which is why each
  // carries an explicit offset or Z.
  static Date at(const char* iso) { return Date{*platform::Clock::parse(iso)}; }
};

TEST_F(Zoned, ZoneAndLocaleComeFromCodeThenProfileThenEnvironment) {
  // The leading colon is the POSIX TZ form; the identifier is expected without it.
  setenv("TZ", ":Asia/Tokyo", 1);
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(TimeZone::current().identifier(), "Asia/Tokyo");
  EXPECT_EQ(Locale::current().identifier(), "fr_FR");

  DeviceProfile profile;
  profile.timeZone = "America/New_York";
  profile.locale = "de_DE";
  DeviceProfile::setCurrent(profile);
  EXPECT_EQ(TimeZone::current().identifier(), "America/New_York");
  EXPECT_EQ(Locale::current().identifier(), "de_DE");

  use("Europe/Berlin", "en_GB");
  EXPECT_EQ(TimeZone::current().identifier(), "Europe/Berlin");
  EXPECT_EQ(Locale::current().identifier(), "en_GB");

  // Unknown names pass on to the next source; "C" names no locale.
  TimeZone::setCurrent("Mars/Olympus");
  // With the profile and the code locale cleared and an unknown zone set in code, each lookup
  // falls through: the zone to TZ, and the locale past LANG=C to en_US.
  DeviceProfile::setCurrent(std::nullopt);
  Locale::setCurrent(std::nullopt);
  setenv("LANG", "C", 1);
  EXPECT_EQ(TimeZone::current().identifier(), "Asia/Tokyo");
  EXPECT_EQ(Locale::current().identifier(), "en_US");
  // named gives nothing for an unknown identifier, matching the fall-through above.
  EXPECT_FALSE(TimeZone::named("Mars/Olympus"));
  unsetenv("TZ");
  unsetenv("LANG");
}

TEST_F(Zoned, FirstWeekdayFollowsTheLocale) {
  // Weekdays count from 1 for Sunday, so 1 means weeks start on Sunday and 2 on Monday.
  const std::pair<const char*, int> cases[] = {{"en_US", 1}, {"de_DE", 2}, {"fr_FR", 2}};
  for (const auto& [locale, weekday] : cases) {
    SCOPED_TRACE(locale);
    use("UTC", locale);
    EXPECT_EQ(gregorian().firstWeekday(), weekday);
    EXPECT_EQ(gregorian().identifier(), "gregorian");
  }
}

TEST_F(Zoned, DayArithmeticAcrossDaylightSavingChanges) {
  use("America/New_York");
  auto calendar = gregorian();
  // 10 March 2024 has 23 hours: a day later keeps the clock time.
  const Date before = at("2024-03-09T12:00:00-05:00");
  // One day later keeps 12:00 local, so only 23 real hours pass; a 24-hour step would land at
  // 13:00.
  EXPECT_EQ(calendar.date(Component::day, 1, before), at("2024-03-10T12:00:00-04:00"));
  EXPECT_EQ(calendar.date(Component::day, -1, at("2024-03-10T12:00:00-04:00")), before);
  // The day starts at midnight at the offset in force before the change, which happens later that
  // night.
  EXPECT_EQ(calendar.startOfDay(at("2024-03-10T23:59:00-04:00")), at("2024-03-10T00:00:00-05:00"));
  // Whole days count calendar days at the same clock time, not 24-hour spans.
  struct Case {
    const char* from;
    const char* to;
    std::int64_t days;
  };
  // Worked example: the first case spans 6 days 23 hours of real time yet counts 7 because the
  // clock times match; one second earlier at the end drops it to 6, and 22 hours across the short
  // day count 0.
  const Case cases[] = {
      {"2024-03-04T12:00:00-05:00", "2024-03-11T12:00:00-04:00", 7},  // 6 d 23 h of real time
      {"2024-03-04T12:00:00-05:00", "2024-03-11T11:59:59-04:00", 6},
      {"2024-03-09T12:00:00-05:00", "2024-03-10T11:00:00-04:00", 0},  // 22 hours
      {"2024-03-11T12:00:00-04:00", "2024-03-04T12:00:00-05:00", -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(calendar.dateComponents({Component::day}, at(c.from), at(c.to)).day, c.days);
  }
  // Where midnight is skipped, the day starts at the first existing instant.
  use("America/Sao_Paulo");
  // Here the clocks jump from 00:00 straight to 01:00, so the first instant of the day is 01:00
  // local.
  EXPECT_EQ(gregorian().startOfDay(at("2018-11-04T12:00:00-02:00")),
            at("2018-11-04T01:00:00-02:00"));
  // Where midnight comes twice (clocks go back from 01:00 to 00:00), the day starts at the
  // first one, also for an instant between the two.
  use("America/Havana");
  // The second and third instants fall after the repeated midnight, yet each maps back to the
  // first midnight at -04:00.
  for (const char* instant :
       {"2026-11-01T00:30:00-04:00", "2026-11-01T00:30:00-05:00", "2026-11-01T12:00:00-05:00"}) {
    SCOPED_TRACE(instant);
    EXPECT_EQ(gregorian().startOfDay(at(instant)), at("2026-11-01T00:00:00-04:00"));
  }
}

TEST_F(Zoned, ComponentsOutsideTheCalendarsRangeGiveNoDate) {
  use("UTC");
  auto calendar = gregorian();
  constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
  // Each of these once came out as a date thousands of years away, in range again.
  const std::pair<const char*, platform::DateComponents> cases[] = {
      {"month 64-bit min", {.year = 2026, .month = std::numeric_limits<std::int64_t>::min()}},
      {"month 32-bit min", {.year = 2026, .month = kMin32, .day = 1}},
      {"month 32-bit max", {.year = 2026, .month = kMax32, .day = 1}},
      {"month 64-bit max", {.year = 2026, .month = std::numeric_limits<std::int64_t>::max()}},
      {"year 32-bit min", {.year = kMin32, .month = 1, .day = 1}},
      {"year 32-bit max", {.year = kMax32, .month = 1, .day = 1}},
      {"year 6000000", {.year = 6000000, .month = 1, .day = 1}},
      {"year 11761371", {.year = 11761371, .month = 1, .day = 1}},
      {"day 32-bit max", {.year = 2026, .month = 1, .day = kMax32}},
      {"day 32-bit min", {.year = 2026, .month = 1, .day = kMin32 + 1}},
      {"fields that only together pass the range",
       {.year = 4000000, .month = 12 * 1500000, .day = 365 * 500000}},
  };
  // Each case must give an empty optional. In the last one, year 4000000 alone is accepted (see
  // below), but adding 1.5 million years of months and about 500000 years of days must still fail.
  for (const auto& [name, components] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(calendar.date(components));
  }
  // Year 3999999 with month 13 carries into January of 4000000, so both give the same date and
  // carry-over still works this far out.
  EXPECT_EQ(calendar.date(platform::DateComponents{.year = 4000000, .month = 1, .day = 1}),
            calendar.date(platform::DateComponents{.year = 3999999, .month = 13, .day = 1}))
      << "far, but inside the range";
  EXPECT_EQ(calendar.date(platform::DateComponents{.year = 2026, .month = 13, .day = 1}),
            at("2027-01-01T00:00:00Z"))
      << "in range, a month carries over";
}

TEST_F(Zoned, MonthsWeekdaysAndComponents) {
  use("Europe/Berlin");
  auto calendar = gregorian();
  struct Case {
    int year, month, days, firstWeekday;
  };
  // The cases cover a leap February, a common February and months of 31 and 30 days; the last
  // field is the weekday of the 1st, with Sunday as 1.
  const Case cases[] = {{2024, 2, 29, 5}, {2026, 2, 28, 1}, {2026, 3, 31, 1}, {2026, 4, 30, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    auto first = calendar.date({.year = c.year, .month = c.month, .day = 1});
    ASSERT_TRUE(first);
    // A range of days within the month counts the month's length, e.g. 29 for the leap February.
    EXPECT_EQ(calendar.range(Component::day, Component::month, *first)->count(), c.days);
    EXPECT_EQ(calendar.component(Component::weekday, *first), c.firstWeekday);
    // Components with no time give local midnight, so startOfDay returns the same instant.
    EXPECT_EQ(calendar.startOfDay(*first), *first);
  }
  // Berlin is at +01:00 then, so 23:30 UTC already falls on the next local day.
  auto c = calendar.dateComponents(at("2026-03-07T23:30:00Z"));  // 00:30 on the 8th in Berlin
  EXPECT_EQ(c.year, 2026);
  EXPECT_EQ(c.month, 3);
  EXPECT_EQ(c.day, 8);
  EXPECT_EQ(c.hour, 0);
  // isDate compares local calendar days: 00:30 and 23:59:59 Berlin time share a day, while
  // 22:59:59Z and 23:00:00Z fall on either side of local midnight.
  EXPECT_TRUE(calendar.isDate(at("2026-03-07T23:30:00Z"), at("2026-03-08T22:59:59Z")));
  EXPECT_FALSE(calendar.isDate(at("2026-03-07T22:59:59Z"), at("2026-03-07T23:00:00Z")));
  // Components out of range carry over; sizes the calendar cannot take give nothing.
  EXPECT_EQ(calendar.date({.year = 2026, .month = 13, .day = 1}),
            calendar.date({.year = 2027, .month = 1, .day = 1}));
  // Adding 2^40 days, about three billion years, gives nothing rather than a wrapped date.
  EXPECT_FALSE(calendar.date(Component::day, std::int64_t{1} << 40, at("2026-03-07T00:00:00Z")));
  EXPECT_FALSE(calendar.range(Component::month, Component::year, at("2026-03-07T00:00:00Z")));
}

TEST_F(Zoned, CurrentCalendarIsTheLocalesInTheCurrentZone) {
  use("Asia/Tokyo", "de_DE");
  // current() takes its zone from the current zone and its first weekday from the locale: de_DE
  // gives 2, Monday.
  auto calendar = Calendar::current();
  EXPECT_EQ(calendar.timeZone().identifier(), "Asia/Tokyo");
  EXPECT_EQ(calendar.identifier(), "gregorian");
  EXPECT_EQ(calendar.firstWeekday(), 2);
}

TEST_F(Zoned, MonthNamesInTheCurrentLocale) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US", "March"}, {"de_DE", "März"}, {"fr_FR", "mars"}};
  for (const auto& [locale, name] : cases) {
    SCOPED_TRACE(locale);
    use("Europe/Berlin", locale);
    DateFormatter formatter;
    // No locale is set on this formatter, so the full month name comes from the current locale.
    formatter.setDateFormat("MMMM");
    EXPECT_EQ(formatter.string(at("2026-03-01T00:00:00+01:00")), name);
  }
}

TEST_F(Zoned, PosixPatternParsesWholeExistingTimesOnly) {
  use("America/New_York", "de_DE");
  DateFormatter formatter;
  formatter.setDateFormat("yyyy-MM-dd HH:mm:ss");
  // The en_US_POSIX locale replaces the current de_DE for parsing this fixed pattern, while the
  // zone still comes from the current New York setting.
  formatter.setLocale(Locale("en_US_POSIX"));
  formatter.setCalendar(gregorian());
  struct Case {
    const char* text;
    std::optional<const char*> instant;
  };
  // Rejected inputs: a missing time, a trailing space, a T separator, a day February lacks, a
  // local time the spring change skips, and empty text; a match must cover the whole string and
  // name a real instant.
  const Case cases[] = {
      {"2026-03-07 09:05:00", "2026-03-07T09:05:00-05:00"},
      {"2026-03-07", std::nullopt},
      {"2026-03-07 09:05:00 ", std::nullopt},
      {"2026-03-07T09:05:00", std::nullopt},
      {"2026-02-30 00:00:00", std::nullopt},
      {"2024-03-10 02:30:00", std::nullopt},  // skipped by the clock change
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = formatter.date(c.text);
    if (c.instant) {
      ASSERT_TRUE(parsed);
      EXPECT_EQ(*parsed, at(*c.instant));
      // Formatting the parsed date must give back the exact text, so parsing and formatting agree
      // on the pattern.
      EXPECT_EQ(formatter.string(*parsed), c.text);
    } else {
      EXPECT_FALSE(parsed);
    }
  }
}

// What programs print: ISO 8601 to the second with the zone's offset, Gregorian and in Western
// digits whatever the locale.
TEST_F(Zoned, ISODatesForPrintingInTheCurrentZone) {
  struct Case {
    const char* zone;
    const char* locale;
    const char* printed;
  };
  // UTC prints Z rather than +00:00, and Kolkata shows a half-hour offset; the locales vary only
  // to show they have no effect.
  const Case cases[] = {
      {"Europe/Berlin", "de_DE", "2026-03-27T11:00:00+01:00"},
      {"Asia/Kolkata", "th_TH", "2026-03-27T15:30:00+05:30"},
      {"America/New_York", "ar_EG", "2026-03-27T06:00:00-04:00"},
      {"UTC", "en_US", "2026-03-27T10:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    use(c.zone, c.locale);
    const platform::ISODatePrinter printer;
    EXPECT_EQ(printer.string(at("2026-03-27T10:00:00Z")), c.printed);
  }
  use("UTC");
  const platform::ISODatePrinter printer;
  // printable walks nested dictionaries and arrays and turns each Date into its ISO string; the
  // .750 seconds are dropped because printing stops at whole seconds.
  const platform::Value printable = printer.printable(
      platform::Dictionary{{"at", at("2026-03-27T10:00:00.750Z")},
                           {"list", platform::Array{at("1970-01-01T00:00:00Z")}}});
  // sortedKeys fixes the key order, so the whole output can be compared as one string.
  EXPECT_EQ(platform::JSONSerialization::data(printable, platform::JSONSerialization::sortedKeys),
            R"({"at":"2026-03-27T10:00:00Z","list":["1970-01-01T00:00:00Z"]})");
}

}  // namespace
