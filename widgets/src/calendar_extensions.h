// The calendar every widget day count uses.
#pragma once

#include "platform/foundation/calendar.h"

namespace widgets {

// A gregorian calendar made afresh with default settings: the device's current time zone and
// the current locale's first weekday. Each call gives a new, independent calendar.
platform::Calendar gregorian();

// The first instant of `date`'s day in a new gregorian calendar.
platform::Date startOfDay(platform::Date date);

}  // namespace widgets
