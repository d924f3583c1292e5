/*
 * Builds the one-line text form of a user's response by nesting each object's text inside its
 * parent's: the response wraps the delivered notification, which wraps the request, whose content,
 * sound and trigger each have a helper in the anonymous namespace. Every string goes through the
 * JSON quoting helper, so it appears in double quotes with its escapes. A missing trigger, sound
 * or badge prints as "<null>". The helpers keep no state between calls.
 */
#include "platform/usernotifications/notification_response.h"

#include "platform/foundation/description.h"
#include "platform/foundation/json.h"

namespace platform {

namespace {

// Uses JSON string escaping with slash escaping turned off.
std::string quoted(const std::string& text) {
  std::string out;
  JSONSerialization::appendQuoted(out, text, /*escapeSlash=*/false);
  return out;
}

// Booleans print as YES or NO.
const char* yesNo(bool value) { return value ? "YES" : "NO"; }

const char* levelName(UNNotificationInterruptionLevel level) {
  switch (level) {
    case UNNotificationInterruptionLevel::passive:
      return "passive";
    case UNNotificationInterruptionLevel::active:
      return "active";
    case UNNotificationInterruptionLevel::timeSensitive:
      return "timeSensitive";
    case UNNotificationInterruptionLevel::critical:
      return "critical";
  }
  // Reached only for a value outside the four enumerators, such as a level cast from an
  // out-of-range number.
  return "unknown";
}

// Lists only the components that are set, in the fixed order era to weekday, each as "name value"
// with spaces between. For example, hour 9 and minute 30 give "[hour 9 minute 30]", and no set
// component gives "[]".
std::string componentsText(const DateComponents& c) {
  std::string out;
  auto add = [&](const char* name, const std::optional<std::int64_t>& value) {
    if (!value) return;
    if (!out.empty()) out += ' ';
    out += std::string(name) + ' ' + std::to_string(*value);
  };
  add("era", c.era);
  add("year", c.year);
  add("month", c.month);
  add("day", c.day);
  add("hour", c.hour);
  add("minute", c.minute);
  add("second", c.second);
  add("weekday", c.weekday);
  return "[" + out + "]";
}

// Each kind is recognized with dynamic_cast. A trigger of any other subclass falls through to the
// generic "<UNNotificationTrigger repeats: ...>" form, which carries only the repeat flag.
std::string triggerText(const std::shared_ptr<const UNNotificationTrigger>& trigger) {
  if (!trigger) return "<null>";
  const std::string repeats = std::string("repeats: ") + yesNo(trigger->repeats());
  if (dynamic_cast<const UNPushNotificationTrigger*>(trigger.get())) {
    return "<UNPushNotificationTrigger " + repeats + ">";
  }
  if (auto* interval = dynamic_cast<const UNTimeIntervalNotificationTrigger*>(trigger.get())) {
    return "<UNTimeIntervalNotificationTrigger " + repeats +
           ", timeInterval: " + description(Value(interval->timeInterval())) + ">";
  }
  if (auto* calendar = dynamic_cast<const UNCalendarNotificationTrigger*>(trigger.get())) {
    return "<UNCalendarNotificationTrigger " + repeats +
           ", dateComponents: " + componentsText(calendar->dateComponents()) + ">";
  }
  return "<UNNotificationTrigger " + repeats + ">";
}

// Three cases: no sound is "<null>", a sound without a name is the default, and a named sound
// shows its quoted name.
std::string soundText(const std::optional<UNNotificationSound>& sound) {
  if (!sound) return "<null>";
  if (!sound->name) return "<UNNotificationSound default>";
  return "<UNNotificationSound named: " + quoted(*sound->name) + ">";
}

// Attachments appear only by their quoted identifiers, comma-separated inside brackets. The badge
// prints as an integer or "<null>".
std::string contentText(const UNNotificationContent& content) {
  std::string attachments;
  for (const auto& attachment : content.attachments()) {
    if (!attachments.empty()) attachments += ", ";
    attachments += quoted(attachment.identifier());
  }
  return "<UNNotificationContent title: " + quoted(content.title()) +
         ", subtitle: " + quoted(content.subtitle()) + ", body: " + quoted(content.body()) +
         ", categoryIdentifier: " + quoted(content.categoryIdentifier()) +
         ", threadIdentifier: " + quoted(content.threadIdentifier()) +
         ", badge: " + (content.badge() ? std::to_string(*content.badge()) : "<null>") +
         ", sound: " + soundText(content.sound()) +
         ", interruptionLevel: " + levelName(content.interruptionLevel()) +
         ", userInfo: " + description(content.userInfo()) + ", attachments: [" + attachments + "]>";
}

}  // namespace

std::string UNNotificationResponse::description() const {
  const UNNotificationRequest& request = notification_.request();
  // The three closing ">" end the request, the notification and the response, in that order.
  return "<UNNotificationResponse actionIdentifier: " + quoted(actionIdentifier_) +
         ", notification: <UNNotification date: " +
         platform::description(Value(notification_.date())) +
         ", request: <UNNotificationRequest identifier: " + quoted(request.identifier()) +
         ", content: " + contentText(request.content()) +
         ", trigger: " + triggerText(request.trigger()) + ">>>";
}

}  // namespace platform
