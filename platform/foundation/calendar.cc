#include "platform/foundation/calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/foundation/calendar_impl.h"
#include "platform/foundation/environment.h"

namespace platform {

namespace {

UDate toUDate(Date date) { return date.secondsSince1970 * 1000.0; }
Date fromUDate(UDate millis) { return Date{millis / 1000.0}; }

std::optional<UCalendarDateFields> fieldOf(Calendar::Component component) {
  switch (component) {
    case Calendar::Component::era:
      return UCAL_ERA;
    case Calendar::Component::year:
      return UCAL_YEAR;
    case Calendar::Component::month:
      return UCAL_MONTH;
    case Calendar::Component::day:
      return UCAL_DATE;
    case Calendar::Component::hour:
      return UCAL_HOUR_OF_DAY;
    case Calendar::Component::minute:
      return UCAL_MINUTE;
    case Calendar::Component::second:
      return UCAL_SECOND;
    case Calendar::Component::weekday:
      return UCAL_DAY_OF_WEEK;
  }
  return std::nullopt;
}

std::optional<std::int64_t>& slotOf(DateComponents& components, Calendar::Component component) {
  switch (component) {
    case Calendar::Component::era:
      return components.era;
    case Calendar::Component::year:
      return components.year;
    case Calendar::Component::month:
      return components.month;
    case Calendar::Component::day:
      return components.day;
    case Calendar::Component::hour:
      return components.hour;
    case Calendar::Component::minute:
      return components.minute;
    case Calendar::Component::second:
      return components.second;
    case Calendar::Component::weekday:
      break;
  }
  return components.weekday;
}

bool fitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

// ICU pins instants outside its range (about 5.8 million years either side of 1970) to its ends.
constexpr double kEarliestMillis = -184303902528000000.0, kLatestMillis = 183882168921600000.0;

// How many years from 1970 the fields of `components` reach at most, each counted on its own.
// ICU adds the fields up in 32-bit day numbers that wrap silently past its range (year 6000000
// comes out in the year -5759098), so components reaching further cannot be formed.
double yearsReached(const DateComponents& components) {
  const std::pair<const std::optional<std::int64_t>*, double> perYear[] = {
      {&components.month, 12},        {&components.day, 365.2425},      {&components.hour, 8765.82},
      {&components.minute, 525949.2}, {&components.second, 31556952.0},
  };
  double years = components.year ? std::abs(static_cast<double>(*components.year) - 1970) : 0;
  for (const auto& [value, count] : perYear) {
    if (*value) years += std::abs(static_cast<double>(**value)) / count;
  }
  return years;
}

}  // namespace

std::unique_ptr<icu::TimeZone> makeICUTimeZone(const TimeZone& zone) {
  return madeByICU(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.identifier())),
                   "ICU could not allocate a time zone");
}

namespace {

constexpr const char* kNoCalendar = "ICU could not allocate a calendar";

// A new ICU calendar in `zone`, or null when the locale's data cannot be used. Throws
// ICUAllocationError when ICU cannot allocate it.
std::unique_ptr<icu::Calendar> makeICUCalendar(bool gregorian, const icu::TimeZone& zone,
                                               const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar =
      gregorian
          ? madeByICU<icu::Calendar>(new icu::GregorianCalendar(zone, locale, status), kNoCalendar)
          : std::unique_ptr<icu::Calendar>(icu::Calendar::createInstance(zone, locale, status));
  if (status == U_MEMORY_ALLOCATION_ERROR || (U_SUCCESS(status) && !calendar)) {
    throw ICUAllocationError(kNoCalendar);
  }
  return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

}  // namespace

std::unique_ptr<Calendar::Impl> Calendar::makeImpl(bool gregorian) {
  auto impl = std::unique_ptr<Calendar::Impl>(
      new Calendar::Impl{nullptr, TimeZone::current(), Locale::current()});
  const std::unique_ptr<icu::TimeZone> zone = makeICUTimeZone(impl->timeZone);
  impl->calendar =
      makeICUCalendar(gregorian, *zone, icu::Locale(impl->locale.identifier().c_str()));
  if (!impl->calendar) {
    // Locale data missing: the root locale's gregorian calendar still counts days correctly.
    impl->calendar = makeICUCalendar(true, *zone, icu::Locale::getRoot());
    if (!impl->calendar) throw std::runtime_error("ICU could not make a gregorian calendar");
  }
  // A wall time that occurs twice (clocks going back) means its first occurrence: the start of a
  // day whose midnight repeats is the first midnight. A skipped wall time takes the offset in
  // force before the change, which lands on the first instant after the gap.
  impl->calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  impl->calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
  return impl;
}

Calendar::Calendar(Identifier) : impl_(makeImpl(true)) {}
Calendar::Calendar(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Calendar Calendar::current() { return Calendar(makeImpl(false)); }

Calendar::Calendar(const Calendar& other) {
  auto copy = madeByICU(other.impl_->calendar->clone(), kNoCalendar);
  impl_.reset(new Impl{std::move(copy), other.impl_->timeZone, other.impl_->locale});
}

Calendar& Calendar::operator=(const Calendar& other) {
  if (this != &other) *this = Calendar(other);
  return *this;
}

Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;
Calendar::~Calendar() = default;

std::string Calendar::identifier() const { return impl_->calendar->getType(); }
const TimeZone& Calendar::timeZone() const { return impl_->timeZone; }
const Locale& Calendar::locale() const { return impl_->locale; }

int Calendar::firstWeekday() const {
  UErrorCode status = U_ZERO_ERROR;
  int day = impl_->calendar->getFirstDayOfWeek(status);
  return U_FAILURE(status) ? 1 : day;
}

std::optional<Date> Calendar::date(const DateComponents& components) const {
  constexpr double kYearsICUReaches = 5000000;
  if (!(yearsReached(components) <= kYearsICUReaches)) return std::nullopt;
  icu::Calendar& cal = *impl_->calendar;
  cal.clear();
  const std::pair<const std::optional<std::int64_t>*, UCalendarDateFields> fields[] = {
      {&components.era, UCAL_ERA},          {&components.year, UCAL_YEAR},
      {&components.month, UCAL_MONTH},      {&components.day, UCAL_DATE},
      {&components.hour, UCAL_HOUR_OF_DAY}, {&components.minute, UCAL_MINUTE},
      {&components.second, UCAL_SECOND}};
  for (const auto& [value, field] : fields) {
    if (!*value) continue;
    if (!fitsInt32(**value)) return std::nullopt;
    const std::int64_t v = **value - (field == UCAL_MONTH ? 1 : 0);
    if (!fitsInt32(v)) return std::nullopt;
    cal.set(field, static_cast<int32_t>(v));
  }
  UErrorCode status = U_ZERO_ERROR;
  UDate millis = cal.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromUDate(millis);
}

std::optional<std::int64_t> Calendar::component(Component component, Date date) const {
  // An instant ICU would pin to one of its ends has no components here.
  const UDate millis = toUDate(date);
  if (!(millis >= kEarliestMillis && millis <= kLatestMillis)) return std::nullopt;
  icu::Calendar& cal = *impl_->calendar;
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(millis, status);
  auto field = fieldOf(component);
  if (U_FAILURE(status) || !field) return std::nullopt;
  int32_t value = cal.get(*field, status);
  if (U_FAILURE(status)) return std::nullopt;
  return std::int64_t{value} + (*field == UCAL_MONTH ? 1 : 0);
}

DateComponents Calendar::dateComponents(Date date) const {
  DateComponents out;
  for (auto c : {Component::era, Component::year, Component::month, Component::day, Component::hour,
                 Component::minute, Component::second, Component::weekday}) {
    slotOf(out, c) = component(c, date);
  }
  return out;
}

DateComponents Calendar::dateComponents(std::initializer_list<Component> components, Date start,
                                        Date end) const {
  DateComponents out;
  icu::Calendar& cal = *impl_->calendar;
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(toUDate(start), status);
  if (U_FAILURE(status)) return out;
  // Largest unit first: each fieldDifference() moves the calendar on by the units it counted.
  for (auto c : {Component::year, Component::month, Component::day, Component::hour,
                 Component::minute, Component::second}) {
    bool asked = false;
    for (auto a : components) asked = asked || a == c;
    if (!asked) continue;
    status = U_ZERO_ERROR;
    int32_t difference = cal.fieldDifference(toUDate(end), *fieldOf(c), status);
    if (U_FAILURE(status)) return out;
    slotOf(out, c) = difference;
  }
  return out;
}

Date Calendar::startOfDay(Date date) const {
  icu::Calendar& cal = *impl_->calendar;
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(toUDate(date), status);
  cal.set(UCAL_HOUR_OF_DAY, 0);
  cal.set(UCAL_MINUTE, 0);
  cal.set(UCAL_SECOND, 0);
  cal.set(UCAL_MILLISECOND, 0);
  // Midnight resolves to its first occurrence when it repeats, and to the first instant after
  // the gap when it is skipped (the options set in makeImpl): the day's first instant.
  UDate millis = cal.getTime(status);
  return U_FAILURE(status) ? date : fromUDate(millis);
}

std::optional<Date> Calendar::date(Component byAdding, std::int64_t value, Date to) const {
  if (byAdding == Component::era || byAdding == Component::weekday || !fitsInt32(value)) {
    return std::nullopt;
  }
  icu::Calendar& cal = *impl_->calendar;
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(toUDate(to), status);
  cal.add(*fieldOf(byAdding), static_cast<int32_t>(value), status);
  UDate millis = cal.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromUDate(millis);
}

std::optional<Calendar::Range> Calendar::range(Component smaller, Component larger,
                                               Date date) const {
  if (smaller != Component::day || larger != Component::month) return std::nullopt;
  icu::Calendar& cal = *impl_->calendar;
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(toUDate(date), status);
  int32_t first = cal.getActualMinimum(UCAL_DATE, status);
  int32_t last = cal.getActualMaximum(UCAL_DATE, status);
  if (U_FAILURE(status)) return std::nullopt;
  return Range{first, std::int64_t{last} + 1};
}

bool Calendar::isDate(Date a, Date inSameDayAs) const {
  icu::Calendar& cal = *impl_->calendar;
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(toUDate(a), status);
  int32_t dayA = cal.get(UCAL_JULIAN_DAY, status);
  cal.setTime(toUDate(inSameDayAs), status);
  int32_t dayB = cal.get(UCAL_JULIAN_DAY, status);
  return U_SUCCESS(status) && dayA == dayB;
}

bool Calendar::isDateInToday(Date date) const { return isDate(date, Date{Clock::now()}); }

namespace {

bool within(const std::optional<std::int64_t>& value, std::int64_t low, std::int64_t high) {
  return !value || (*value >= low && *value <= high);
}

// Sets wall-time resolution as the search wants it for the life of the object, then restores
// the calendar's own.
class WallTimeResolution {
 public:
  explicit WallTimeResolution(icu::Calendar& calendar)
      : calendar_(calendar),
        skipped_(calendar.getSkippedWallTimeOption()),
        repeated_(calendar.getRepeatedWallTimeOption()) {
    calendar_.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar_.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  }
  ~WallTimeResolution() {
    calendar_.setSkippedWallTimeOption(skipped_);
    calendar_.setRepeatedWallTimeOption(repeated_);
  }
  WallTimeResolution(const WallTimeResolution&) = delete;
  WallTimeResolution& operator=(const WallTimeResolution&) = delete;

 private:
  icu::Calendar& calendar_;
  UCalendarWallTimeOption skipped_, repeated_;
};

}  // namespace

std::optional<Date> Calendar::nextDate(Date after, const DateComponents& matching) const {
  icu::Calendar& cal = *impl_->calendar;
  if (!within(matching.month, 1, cal.getMaximum(UCAL_MONTH) + 1) ||
      !within(matching.day, 1, cal.getMaximum(UCAL_DATE)) || !within(matching.hour, 0, 23) ||
      !within(matching.minute, 0, 59) || !within(matching.second, 0, 59) ||
      !within(matching.weekday, 1, 7)) {
    return std::nullopt;
  }
  WallTimeResolution resolution(cal);
  const auto hour = static_cast<int32_t>(matching.hour.value_or(0));
  const auto minute = static_cast<int32_t>(matching.minute.value_or(0));
  const auto second = static_cast<int32_t>(matching.second.value_or(0));
  UErrorCode status = U_ZERO_ERROR;

  if (matching.year) {
    DateComponents instant = matching;
    instant.weekday = std::nullopt;
    if (!instant.month) instant.month = 1;
    if (!instant.day) instant.day = 1;
    auto date = this->date(instant);
    if (!date || date->secondsSince1970 <= after.secondsSince1970) return std::nullopt;
    // A month every year has and a day every month has name a real day; others must be checked
    // (no 31 April), as must the weekday asked for. The calendar now holds `date`; its fields
    // are computed once for the three reads.
    if (*instant.month <= cal.getLeastMaximum(UCAL_MONTH) + 1 &&
        *instant.day <= cal.getLeastMaximum(UCAL_DATE) && !matching.weekday) {
      return date;
    }
    const int32_t month = cal.get(UCAL_MONTH, status) + 1;
    const int32_t day = cal.get(UCAL_DATE, status);
    const int32_t weekday = cal.get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status) || month != *instant.month || day != *instant.day ||
        (matching.weekday && weekday != *matching.weekday)) {
      return std::nullopt;
    }
    return date;
  }

  // Walk the days from the one holding `after`; noon keeps each step inside its day.
  cal.setTime(toUDate(after), status);
  cal.set(UCAL_HOUR_OF_DAY, 12);
  cal.set(UCAL_MINUTE, 0);
  cal.set(UCAL_SECOND, 0);
  cal.set(UCAL_MILLISECOND, 0);
  constexpr int kDaysSearched = 366 * 8 + 2;  // a 29 February can be eight years away
  const std::unique_ptr<icu::Calendar> probe = madeByICU(cal.clone(), kNoCalendar);
  for (int step = 0; step < kDaysSearched && U_SUCCESS(status); ++step) {
    if (step > 0) cal.add(UCAL_DATE, 1, status);
    const int32_t year = cal.get(UCAL_EXTENDED_YEAR, status);
    const int32_t month = cal.get(UCAL_MONTH, status) + 1;
    const int32_t day = cal.get(UCAL_DATE, status);
    const int32_t weekday = cal.get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status)) break;
    if ((matching.month && *matching.month != month) || (matching.day && *matching.day != day) ||
        (matching.weekday && *matching.weekday != weekday)) {
      continue;
    }
    probe->clear();
    probe->set(UCAL_EXTENDED_YEAR, year);
    probe->set(UCAL_MONTH, month - 1);
    probe->set(UCAL_DATE, day);
    probe->set(UCAL_HOUR_OF_DAY, hour);
    probe->set(UCAL_MINUTE, minute);
    probe->set(UCAL_SECOND, second);
    const UDate millis = probe->getTime(status);
    if (U_FAILURE(status)) break;
    if (millis > toUDate(after)) return fromUDate(millis);
  }
  return std::nullopt;
}

}  // namespace platform
