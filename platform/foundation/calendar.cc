#include "platform/foundation/calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <limits>

#include "platform/foundation/calendar_impl.h"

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

}  // namespace

std::unique_ptr<icu::TimeZone> makeICUTimeZone(const TimeZone& zone) {
  return std::unique_ptr<icu::TimeZone>(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.identifier())));
}

std::unique_ptr<Calendar::Impl> Calendar::makeImpl(bool gregorian) {
  auto impl = std::unique_ptr<Calendar::Impl>(
      new Calendar::Impl{nullptr, TimeZone::current(), Locale::current()});
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale(impl->locale.identifier().c_str());
  if (gregorian) {
    impl->calendar = std::make_unique<icu::GregorianCalendar>(
        makeICUTimeZone(impl->timeZone).release(), locale, status);
  } else {
    impl->calendar.reset(
        icu::Calendar::createInstance(makeICUTimeZone(impl->timeZone).release(), locale, status));
  }
  if (U_FAILURE(status) || !impl->calendar) {
    // Locale data missing: the root locale's gregorian calendar still counts days correctly.
    status = U_ZERO_ERROR;
    impl->calendar = std::make_unique<icu::GregorianCalendar>(
        makeICUTimeZone(impl->timeZone).release(), icu::Locale::getRoot(), status);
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

Calendar::Calendar(const Calendar& other)
    : impl_(new Impl{std::unique_ptr<icu::Calendar>(other.impl_->calendar->clone()),
                     other.impl_->timeZone, other.impl_->locale}) {}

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
  icu::Calendar& cal = *impl_->calendar;
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(toUDate(date), status);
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

}  // namespace platform
