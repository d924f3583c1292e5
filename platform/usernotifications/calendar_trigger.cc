// The calendar trigger's fire dates run on ICU, so this file is part of platform_i18n.
#include "platform/foundation/environment.h"
#include "platform/usernotifications/notification_trigger.h"

namespace platform {

std::optional<Date> UNCalendarNotificationTrigger::nextTriggerDate() const {
  return nextTriggerDate(Calendar::current(), Date{Clock::now()});
}

std::optional<Date> UNCalendarNotificationTrigger::nextTriggerDate(const Calendar& calendar,
                                                                   Date after) const {
  return calendar.nextDate(after, dateComponents_);
}

}  // namespace platform
