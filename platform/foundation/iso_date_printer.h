// Dates as ISO 8601 text for what programs print.
#pragma once

#include <string>

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/value.h"

namespace platform {

// Writes dates as ISO 8601 text to the second in the current time zone, with its offset
// ("2026-03-27T11:00:00+01:00"; "Z" in UTC), in the Gregorian calendar whatever the locale, and
// makes values printable as JSON with their dates in that form. The zone is the one current when
// the printer is made. Use on one thread at a time.
class ISODatePrinter {
 public:
  ISODatePrinter();
  ISODatePrinter(const ISODatePrinter&) = delete;
  ISODatePrinter& operator=(const ISODatePrinter&) = delete;

  // `date` as text.
  std::string string(Date date) const;
  // `value` as JSONSerialization::printable() makes it, each date (in arrays and dictionaries
  // too) as its text.
  Value printable(const Value& value) const;

 private:
  DateFormatter formatter_;
};

}  // namespace platform
