// Formatting dates as text and parsing text into dates, by pattern.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/calendar.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/time_zone.h"
#include "platform/foundation/value.h"

namespace platform {

// A date formatter with a fixed-format pattern ("yyyy-MM-dd HH:mm:ss", "MMMM", ...). Defaults:
// the current locale, the current time zone and the locale's calendar; parsing is strict (the
// whole text must match the pattern and name an existing time). Not synchronised: use each
// object from one thread at a time. Making one, string() and date() throw std::bad_alloc (what()
// says what) when ICU cannot allocate.
class DateFormatter {
 public:
  DateFormatter();
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;
  ~DateFormatter();

  // The settings; each setter takes effect at the next string() or date().
  const std::string& dateFormat() const { return dateFormat_; }
  void setDateFormat(std::string pattern);
  const Locale& locale() const { return locale_; }
  void setLocale(Locale locale);
  const TimeZone& timeZone() const { return timeZone_; }
  void setTimeZone(TimeZone timeZone);
  // Uses `calendar`'s system and first weekday; the formatter keeps its own time zone.
  void setCalendar(const Calendar& calendar);

  // `date` as text; "" when the pattern cannot be used.
  std::string string(Date from) const;
  // The instant the whole of `text` names, or nothing when it does not match the pattern.
  std::optional<Date> date(std::string_view from) const;

 private:
  struct Impl;
  Impl& impl() const;  // the ICU formatter for the current settings, built on first use

  std::string dateFormat_;
  Locale locale_;
  TimeZone timeZone_;
  std::optional<Calendar> calendar_;
  mutable std::unique_ptr<Impl> impl_;
};

}  // namespace platform
