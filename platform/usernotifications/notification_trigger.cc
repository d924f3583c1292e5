#include "platform/usernotifications/notification_trigger.h"

#include <cmath>

#include "platform/foundation/environment.h"

namespace platform {

std::shared_ptr<const UNTimeIntervalNotificationTrigger> UNTimeIntervalNotificationTrigger::make(
    double timeInterval, bool repeats) {
  return make(timeInterval, repeats, Date{Clock::now()});
}

std::shared_ptr<const UNTimeIntervalNotificationTrigger> UNTimeIntervalNotificationTrigger::make(
    double timeInterval, bool repeats, Date startDate) {
  if (!std::isfinite(timeInterval) || timeInterval <= 0 || (repeats && timeInterval < 60) ||
      !std::isfinite(startDate.secondsSince1970)) {
    return nullptr;
  }
  return std::shared_ptr<const UNTimeIntervalNotificationTrigger>(
      new UNTimeIntervalNotificationTrigger(timeInterval, repeats, startDate));
}

std::optional<Date> UNTimeIntervalNotificationTrigger::nextTriggerDate() const {
  return nextTriggerDate(Date{Clock::now()});
}

std::optional<Date> UNTimeIntervalNotificationTrigger::nextTriggerDate(Date after) const {
  const double first = startDate_.secondsSince1970 + timeInterval_;
  if (first > after.secondsSince1970) return Date{first};
  if (!repeats()) return std::nullopt;
  // Whole intervals passed since the first fire date, then one more.
  const double passed = std::floor((after.secondsSince1970 - first) / timeInterval_) + 1;
  double next = first + passed * timeInterval_;
  if (next <= after.secondsSince1970) next += timeInterval_;  // rounding at the boundary
  // A start so far back that the sum lost the present (its digits went to the start's size)
  // tells no date after `after`.
  if (!(next > after.secondsSince1970)) return std::nullopt;
  return Date{next};
}

}  // namespace platform
