// The facade's local notifications: scheduling a definition, do-not-disturb pruning and removal.
#include <array>
#include <iterator>
#include <map>

#include "OrvantaPushKit/local_push_schedule.h"
#include "OrvantaPushKit/ov_push.h"
#include "OrvantaPushKit/ov_push_logger.h"
#include "OrvantaPushKit/push_content_extensions.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/random.h"
#include "platform/usernotifications/notification_center.h"

namespace pushkit {

namespace {

using platform::Calendar;
using platform::Date;
using platform::DateComponents;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kWeek = 7 * kDay;
constexpr int kExpandedDays = 21;
constexpr const char* kImageAttachment = "imageAttachment";

// Year, month, day, hour, minute and second of the instant `seconds` after 1970; nothing when
// the calendar cannot express it.
std::optional<DateComponents> dateComponents(const Calendar& calendar, std::int64_t seconds) {
  const DateComponents all = calendar.dateComponents(Date{static_cast<double>(seconds)});
  if (!all.year || !all.month || !all.day || !all.hour || !all.minute || !all.second) {
    return std::nullopt;
  }
  return DateComponents{.year = all.year,
                        .month = all.month,
                        .day = all.day,
                        .hour = all.hour,
                        .minute = all.minute,
                        .second = all.second};
}

// The components a repeating trigger matches for a period of `period` whole seconds: the full
// instant below one second, the clock time up to a day, weekday and clock time up to a week,
// day of the month and clock time above.
std::optional<DateComponents> dateComponents(const Calendar& calendar, std::int64_t period,
                                             std::int64_t seconds) {
  auto all = dateComponents(calendar, seconds);
  if (!all || period < 1) return all;
  DateComponents out{.hour = all->hour, .minute = all->minute, .second = all->second};
  if (period > kWeek) {
    out.day = all->day;
  } else if (period > kDay) {
    out.weekday =
        calendar.component(Calendar::Component::weekday, Date{static_cast<double>(seconds)});
    if (!out.weekday) return std::nullopt;
  }
  return out;
}

// The URL of the main bundle's PNG named `name`, or nothing.
std::optional<platform::URL> bundleImageURL(const std::string& name) {
  return platform::Bundle::main().url(name, "png");
}

std::optional<Date> nextFireDate(const platform::UNNotificationRequest& request,
                                 const Calendar& calendar, Date now) {
  const platform::UNNotificationTrigger* trigger = request.trigger().get();
  if (const auto* byCalendar =
          dynamic_cast<const platform::UNCalendarNotificationTrigger*>(trigger)) {
    return byCalendar->nextTriggerDate(calendar, now);
  }
  if (const auto* byInterval =
          dynamic_cast<const platform::UNTimeIntervalNotificationTrigger*>(trigger)) {
    return byInterval->nextTriggerDate(now);
  }
  return std::nullopt;
}

// The moment do-not-disturb rules are tested at: the current calendar, now, and the bounds of
// today in that calendar (computed once for a whole list of requests). Used on one thread.
class RuleClock {
 public:
  RuleClock() : calendar(Calendar::current()), now{platform::Clock::now()} {
    todayStart = calendar.startOfDay(now);
    const auto nextDay = calendar.date(Calendar::Component::day, 1, todayStart);
    tomorrowStart =
        nextDay ? calendar.startOfDay(*nextDay) : Date{todayStart.secondsSince1970 + kDay};
  }
  bool isDateInToday(Date date) const {
    return date.secondsSince1970 >= todayStart.secondsSince1970 &&
           date.secondsSince1970 < tomorrowStart.secondsSince1970;
  }
  // The next fire date of the request's trigger. Calendar triggers that match the same
  // components have the same date at this moment: it is computed once for all of them.
  std::optional<Date> nextFireDate(const platform::UNNotificationRequest& request) const {
    const auto* byCalendar =
        dynamic_cast<const platform::UNCalendarNotificationTrigger*>(request.trigger().get());
    if (!byCalendar) return pushkit::nextFireDate(request, calendar, now);
    const DateComponents& c = byCalendar->dateComponents();
    auto [known, added] = calendarDates_.try_emplace(
        Components{c.era, c.year, c.month, c.day, c.hour, c.minute, c.second, c.weekday});
    if (added) known->second = byCalendar->nextTriggerDate(calendar, now);
    return known->second;
  }

  const Calendar calendar;
  const Date now;
  Date todayStart, tomorrowStart;

 private:
  using Components = std::array<std::optional<std::int64_t>, 8>;
  mutable std::map<Components, std::optional<Date>> calendarDates_;
};

// The do-not-disturb test of one request.
bool forbids(const platform::UNNotificationRequest& request, const RuleClock& clock) {
  const OVPushDisturbType rule = disturbType(request.content());
  if (rule == OVPushDisturbType::none) return false;
  const auto date = clock.nextFireDate(request);
  if (!date) return false;
  if (rule == OVPushDisturbType::next24Hours) {
    return date->secondsSince1970 < clock.now.secondsSince1970 + kDay;
  }
  return clock.isDateInToday(*date);
}

// Writes to the kit log that the notification centre's store failed an operation.
void logStoreFailure(const char* operation, const platform::Error& error) {
  OVPushLogger::addLog([&] {
    const platform::Value* reason = error.userInfo.find(platform::NSDebugDescriptionErrorKey);
    return std::string(operation) + ": " + error.localizedDescription() +
           (reason && reason->asString() ? ": " + *reason->asString() : std::string());
  });
}

platform::UNNotificationInterruptionLevel platformLevel(PushInterruptionLevel level) {
  return level == PushInterruptionLevel::timeSensitive
             ? platform::UNNotificationInterruptionLevel::timeSensitive
             : platform::UNNotificationInterruptionLevel::active;
}

// The requests of a definition in `calendar`: the expanded 21-day form for a repeating one with
// a rule, one repeating request by its interval for a repeating one without, else one one-shot
// request.
std::vector<LocalPushRequestPlan> schedule(const LocalPushModel& pushEntity,
                                           const Calendar& calendar) {
  const std::int64_t alarm = pushEntity.alarmTime() / 1000;  // whole seconds, toward zero
  std::vector<LocalPushRequestPlan> plan;
  if (pushEntity.isRepeat() && pushEntity.disturbType() != 0) {
    for (int day = 0; day < kExpandedDays; ++day) {
      plan.push_back({pushEntity.id() + std::to_string(day),
                      dateComponents(calendar, alarm + day * kDay), false, true});
    }
  } else if (pushEntity.isRepeat()) {
    plan.push_back({pushEntity.id(),
                    dateComponents(calendar, pushEntity.repeatInterval() / 1000, alarm), true,
                    false});
  } else {
    plan.push_back({pushEntity.id(), dateComponents(calendar, alarm), false, true});
  }
  return plan;
}

}  // namespace

void OVPush::addLocalPush(const LocalPushModel& pushEntity) {
  const auto& variants = pushEntity.contentMap();
  if (variants.empty()) return;

  const auto chosen = std::next(
      variants.begin(),
      static_cast<std::ptrdiff_t>(platform::SystemRandomNumberGenerator::next(variants.size())));
  const std::string& contentId = chosen->first;
  static const LocalPushConentModel kEmptyVariant;
  const LocalPushConentModel& variant = chosen->second ? *chosen->second : kEmptyVariant;

  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  content->setBody(variant.content());
  content->setTitle(variant.title());
  content->setBadge(1);
  if (const auto& sound = variant.sound()) {
    content->setSound(platform::UNNotificationSound::soundNamed(*sound));
    OVPushLogger::addLog([&] { return "setSound:" + *sound; });
  } else {
    content->setSound(platform::UNNotificationSound::defaultSound());
  }
  content->setInterruptionLevel(platformLevel(pushEntity.interruptionLevel()));
  setId(*content, pushEntity.id());
  setContentId(*content, contentId);
  setDistrubType(*content, pushEntity.disturbType());
  OVPushLogger::addLog([] { return "creatLocalPush"; });

  // The preferred image when it is named, else the fallback; a named file that is missing gives
  // no image (the fallback is not tried).
  const auto named = [](const std::optional<std::string>& name) { return name && !name->empty(); };
  std::optional<std::string> imageName;
  if (named(variant.contentImage())) {
    imageName = variant.contentImage();
  } else if (named(variant.largeIcon())) {
    imageName = variant.largeIcon();
  }
  if (imageName) {
    setImageURL(*content, bundleImageURL(*imageName), kImageAttachment);
    OVPushLogger::addLog([] { return "setImageURL"; });
  }

  platform::Dictionary message;
  for (const auto& [key, value] : pushEntity.extensionMessage()) message.set(key, value);
  setExtensionMessage(*content, message);

  auto& center = platform::UNUserNotificationCenter::current();
  const RuleClock clock;
  for (auto& plan : schedule(pushEntity, clock.calendar)) {
    if (!plan.dateComponents) {
      OVPushLogger::addLog([&] {
        return "creatLocalPush: the alarm time of " + plan.identifier +
               " lies outside the calendar; not scheduled";
      });
      continue;
    }
    platform::UNNotificationRequest request(
        std::move(plan.identifier), content,
        std::make_shared<platform::UNCalendarNotificationTrigger>(std::move(*plan.dateComponents),
                                                                  plan.repeats));
    if (plan.testsRule && forbids(request, clock)) continue;
    if (auto failed = center.add(request)) logStoreFailure("creatLocalPush", *failed);
  }
}

std::vector<LocalPushRequestPlan> localPushSchedule(const LocalPushModel& pushEntity) {
  return schedule(pushEntity, Calendar::current());
}

void OVPush::removeLocalPush(const std::string& identifier) {
  auto& center = platform::UNUserNotificationCenter::current();
  center.getPendingNotificationRequests(
      [identifier, &center](std::vector<platform::UNNotificationRequest> requests,
                            std::optional<platform::Error> error) {
        if (error) return logStoreFailure("removeLocalPush", *error);
        for (const auto& request : requests) {
          if (request.identifier() == identifier) {
            if (auto failed = center.removePendingNotificationRequests({identifier})) {
              logStoreFailure("removeLocalPush", *failed);
            }
            return;
          }
        }
      });
}

void OVPush::removeDisturbPush() {
  auto& center = platform::UNUserNotificationCenter::current();
  std::weak_ptr<const bool> facade = lifetime_;
  center.getPendingNotificationRequests(
      [facade, &center](std::vector<platform::UNNotificationRequest> requests,
                        std::optional<platform::Error> error) {
        if (facade.expired()) return;
        if (error) return logStoreFailure("removeDisturbPush", *error);
        const RuleClock clock;  // one calendar and one "now" for the whole list
        std::vector<platform::UNNotificationRequest> forbidden;
        for (auto& request : requests) {
          const bool oneShot = !request.trigger() || !request.trigger()->repeats();
          if (oneShot && forbids(request, clock)) forbidden.push_back(std::move(request));
        }
        // Only the versions read here go: a request replaced since (by a rule-free one, say)
        // was not judged and stays.
        if (auto failed = center.removePendingNotificationRequestsIfUnchanged(forbidden)) {
          logStoreFailure("removeDisturbPush", *failed);
        }
      });
}

bool OVPush::shouldRemoveNormalDisturbNotificaion(
    const platform::UNNotificationRequest& request) const {
  return forbids(request, RuleClock());
}

std::optional<Date> OVPush::dateFromNotificationRequest(
    const platform::UNNotificationRequest& request) const {
  return nextFireDate(request, Calendar::current(), Date{platform::Clock::now()});
}

}  // namespace pushkit
