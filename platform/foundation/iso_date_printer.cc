/*
 * Wraps a DateFormatter fixed to an ISO 8601 pattern; printable passes it to JSONSerialization as
 * the date converter.
 */
#include "platform/foundation/iso_date_printer.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/json.h"
#include "platform/foundation/locale.h"

namespace platform {

ISODatePrinter::ISODatePrinter() {
  formatter_.setDateFormat("yyyy-MM-dd'T'HH:mm:ssXXXXX");
  // en_US_POSIX keeps digits and pattern unchanged whatever the user's locale.
  formatter_.setLocale(Locale("en_US_POSIX"));
  formatter_.setCalendar(Calendar(Calendar::Identifier::gregorian));
}

std::string ISODatePrinter::string(Date date) const { return formatter_.string(date); }

Value ISODatePrinter::printable(const Value& value) const {
  return JSONSerialization::printable(value, [this](const Date& d) { return Value(string(d)); });
}

}  // namespace platform
