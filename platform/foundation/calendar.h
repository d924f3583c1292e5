// Calendars: dates from and into components, day arithmetic, weekdays and day ranges.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/locale.h"
#include "platform/foundation/time_zone.h"
#include "platform/foundation/value.h"

namespace platform {

// Components of a date, or of the difference between two dates; absent fields were not asked for
// or could not be computed. weekday counts 1 = Sunday ... 7 = Saturday. A plain value.
struct DateComponents {
  std::optional<std::int64_t> era = std::nullopt;
  std::optional<std::int64_t> year = std::nullopt;
  std::optional<std::int64_t> month = std::nullopt;
  std::optional<std::int64_t> day = std::nullopt;
  std::optional<std::int64_t> hour = std::nullopt;
  std::optional<std::int64_t> minute = std::nullopt;
  std::optional<std::int64_t> second = std::nullopt;
  std::optional<std::int64_t> weekday = std::nullopt;
};

// A calendar bound to a time zone and a locale (which gives its first weekday). A value: copies
// are independent. Not synchronised: use each object from one thread at a time. Making or copying
// one, and nextDate(), throw std::bad_alloc (what() says what) when ICU cannot allocate.
class Calendar {
 public:
  enum class Identifier { gregorian };
  enum class Component { era, year, month, day, hour, minute, second, weekday };

  // A new calendar of `identifier` with default settings: the current time zone and the first
  // weekday of the current locale (Sunday for en_US, Monday for de_DE).
  explicit Calendar(Identifier identifier);
  // The user's current calendar: the current locale's calendar system, current time zone.
  static Calendar current();

  Calendar(const Calendar& other);
  Calendar& operator=(const Calendar& other);
  Calendar(Calendar&&) noexcept;
  Calendar& operator=(Calendar&&) noexcept;
  ~Calendar();

  // The calendar system's name, e.g. "gregorian".
  std::string identifier() const;
  // The zone and locale the calendar was made with.
  const TimeZone& timeZone() const;
  const Locale& locale() const;
  // 1 = Sunday ... 7 = Saturday.
  int firstWeekday() const;

  // The first instant matching `components` (absent fields take the calendar's defaults: 1970,
  // month 1, day 1, midnight; weekday is ignored), or nothing when it cannot be formed.
  // Out-of-range values carry over (month 13 is January of the next year).
  std::optional<Date> date(const DateComponents& components) const;
  // The value of `component` at `date`, or nothing when the calendar cannot compute it (also
  // for an instant beyond the calendar's range, about 5.8 million years either side of 1970).
  std::optional<std::int64_t> component(Component component, Date date) const;
  // Era, year, month, day, hour, minute, second and weekday of `date`.
  DateComponents dateComponents(Date date) const;
  // The difference from `start` to `end` in the asked components, largest first; each counts
  // whole units only (23 hours are 0 days) and is negative when `end` is earlier. Components the
  // calendar cannot compute (and era and weekday) stay absent.
  DateComponents dateComponents(std::initializer_list<Component> components, Date start,
                                Date end) const;

  // The first instant of the day holding `date`: midnight, or the first existing time when a
  // daylight-saving change skips midnight. `date` itself when it cannot be computed.
  Date startOfDay(Date date) const;
  // `date` moved by `value` units of `component`, without wrapping: larger components carry, and
  // the clock time stays when days are added across a daylight-saving change. Nothing when the
  // result cannot be computed or `value` does not fit the calendar's 32-bit amounts.
  std::optional<Date> date(Component byAdding, std::int64_t value, Date to) const;
  // The days of the month holding `date` as [first, last + 1) when `smaller` is day and `larger`
  // is month; nothing for any other pair.
  struct Range {
    std::int64_t lowerBound, upperBound;
    std::int64_t count() const { return upperBound - lowerBound; }
  };
  std::optional<Range> range(Component smaller, Component larger, Date date) const;
  // Whether `a` and `b` fall on the same day of this calendar.
  bool isDate(Date a, Date inSameDayAs) const;
  // Whether `date` falls on the day of now (Clock::now()) in this calendar.
  bool isDateInToday(Date date) const;

  // The first instant strictly after `after` whose components equal the given fields of
  // `matching`, or nothing when none comes. With a year the components name one instant (month
  // and day default to 1). Without one, the instant recurs: on every day that matches the given
  // month, day of the month and weekday, at the given hour, minute and second (absent ones are
  // 0), searched up to eight years ahead. A time that a daylight-saving change skips gives the
  // first instant after the gap; a time it repeats gives the first of the two. Fields out of
  // their range never match.
  std::optional<Date> nextDate(Date after, const DateComponents& matching) const;

 private:
  friend class DateFormatter;
  struct Impl;
  static std::unique_ptr<Impl> makeImpl(bool gregorian);
  explicit Calendar(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
