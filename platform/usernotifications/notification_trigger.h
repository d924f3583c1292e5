// What makes a notification fire: calendar, time-interval and push triggers.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/calendar.h"
#include "platform/foundation/value.h"

namespace platform {

// When a notification fires. Immutable; safe to share between threads. Ask a trigger for its
// kind with dynamic_cast, as the phone's callers test a trigger's class.
class UNNotificationTrigger {
 public:
  explicit UNNotificationTrigger(bool repeats) : repeats_(repeats) {}
  virtual ~UNNotificationTrigger() = default;
  bool repeats() const { return repeats_; }

 private:
  bool repeats_;
};

// The trigger of a remote notification: the push service delivered it. Never repeats.
class UNPushNotificationTrigger final : public UNNotificationTrigger {
 public:
  UNPushNotificationTrigger() : UNNotificationTrigger(false) {}
};

// Fires a time interval after it was made, and again every interval when it repeats. Immutable.
class UNTimeIntervalNotificationTrigger final : public UNNotificationTrigger {
 public:
  // A trigger firing `timeInterval` seconds from now (Clock::now()). Nothing when the interval
  // is not a positive number, or is under 60 seconds for a repeating trigger: the platform
  // refuses both.
  static std::shared_ptr<const UNTimeIntervalNotificationTrigger> make(double timeInterval,
                                                                       bool repeats);
  // The same, counting from `startDate` (a pending request read back from the store).
  static std::shared_ptr<const UNTimeIntervalNotificationTrigger> make(double timeInterval,
                                                                       bool repeats,
                                                                       Date startDate);

  double timeInterval() const { return timeInterval_; }
  // When the trigger was made; its fire dates count from here.
  Date startDate() const { return startDate_; }

  // The first fire date after now (Clock::now()), or nothing when a one-shot trigger's date has
  // passed.
  std::optional<Date> nextTriggerDate() const;
  // The first fire date strictly after `after`, or nothing.
  std::optional<Date> nextTriggerDate(Date after) const;

 private:
  UNTimeIntervalNotificationTrigger(double timeInterval, bool repeats, Date startDate)
      : UNNotificationTrigger(repeats), timeInterval_(timeInterval), startDate_(startDate) {}
  double timeInterval_;
  Date startDate_;
};

// Fires when the clock matches date components: once, or every time they match when it
// repeats. The components are read in the device's current calendar and time zone when a fire
// date is asked for, so a trigger follows the device across time zones. Immutable.
//
// The fire-date functions run on ICU and live in the library platform_i18n: link it to call them.
class UNCalendarNotificationTrigger final : public UNNotificationTrigger {
 public:
  UNCalendarNotificationTrigger(DateComponents dateMatching, bool repeats)
      : UNNotificationTrigger(repeats), dateComponents_(std::move(dateMatching)) {}

  const DateComponents& dateComponents() const { return dateComponents_; }

  // The first instant after now (Clock::now()) matching the components in the current calendar
  // (Calendar::current()); nothing when none comes, as for a one-shot full date that has passed.
  // See Calendar::nextDate() for how components match.
  std::optional<Date> nextTriggerDate() const;
  // The same in `calendar`, after `after`: for a caller that checks many triggers at one moment.
  std::optional<Date> nextTriggerDate(const Calendar& calendar, Date after) const;

 private:
  DateComponents dateComponents_;
};

}  // namespace platform
