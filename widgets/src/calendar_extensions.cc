/*
 * Makes fresh gregorian calendars and the day starts the widgets count with.
 */
#include "calendar_extensions.h"

namespace widgets {

platform::Calendar gregorian() {
  return platform::Calendar(platform::Calendar::Identifier::gregorian);
}

platform::Date startOfDay(platform::Date date) { return gregorian().startOfDay(date); }

}  // namespace widgets
