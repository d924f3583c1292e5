// Shared between the calendar and the date formatter: the ICU calendar behind a Calendar.
#pragma once

#include <unicode/calendar.h>

#include <memory>

#include "platform/foundation/calendar.h"

namespace platform {

struct Calendar::Impl {
  std::unique_ptr<icu::Calendar> calendar;
  TimeZone timeZone;
  Locale locale;
};

// An ICU zone for `zone` (never null: an unknown identifier gives ICU's unknown zone).
std::unique_ptr<icu::TimeZone> makeICUTimeZone(const TimeZone& zone);

}  // namespace platform
