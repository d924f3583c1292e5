// Delivered notifications and the user's responses to them.
#pragma once

#include <string>

#include "platform/foundation/value.h"
#include "platform/usernotifications/notification_content.h"

namespace platform {

// The action of a response when the user opened the app from the notification (a tap).
inline constexpr const char* UNNotificationDefaultActionIdentifier =
    "com.apple.UNNotificationDefaultActionIdentifier";

// A notification the system delivered: its request and when it was delivered. Immutable; safe to
// share between threads.
class UNNotification {
 public:
  UNNotification(UNNotificationRequest request, Date date)
      : request_(std::move(request)), date_(date) {}

  const UNNotificationRequest& request() const { return request_; }
  Date date() const { return date_; }

 private:
  UNNotificationRequest request_;
  Date date_;
};

// The user's response to a delivered notification, as the system hands it to the app. The
// request's trigger tells how it came: a UNPushNotificationTrigger for a remote notification,
// the local request's own trigger otherwise. Immutable; safe to share between threads.
class UNNotificationResponse {
 public:
  explicit UNNotificationResponse(
      UNNotification notification,
      std::string actionIdentifier = UNNotificationDefaultActionIdentifier)
      : notification_(std::move(notification)), actionIdentifier_(std::move(actionIdentifier)) {}

  const UNNotification& notification() const { return notification_; }
  const std::string& actionIdentifier() const { return actionIdentifier_; }

  // The platform's text form of the response, on one line: the action, the delivery date, the
  // request's identifier, its content (texts quoted, user info in the dictionary text form) and
  // its trigger, each object as "<Type field: value, ...>".
  std::string description() const;

 private:
  UNNotification notification_;
  std::string actionIdentifier_;
};

}  // namespace platform
