/*
 * Turns a notification response into a NotificationResponse. Its type is online when the trigger
 * is a push trigger and local otherwise; its category comes from the settings and the request, and
 * its payload is read from userInfo.
 */
#include "OrvantaPushKit/notification_response.h"

namespace pushkit {

std::string rawValue(NotificationType type) {
  return type == NotificationType::online ? "online" : "local";
}

std::optional<NotificationCategory> NotificationCategoryFromRaw(std::int64_t raw) {
  // Raw values 0 to 2 are valid; 3 or -1 give nullopt.
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<NotificationCategory>(raw);
}

std::string description(NotificationCategory category) {
  return std::to_string(static_cast<std::int64_t>(category));
}

NotificationCategory notificationCategory(const platform::UNNotificationSettings& settings,
                                          const platform::UNNotificationRequest& request) {
  // Provisional authorization wins; time-sensitive applies only when that setting is enabled and
  // the request asks for it, and active applies otherwise.
  if (settings.authorizationStatus == platform::UNAuthorizationStatus::provisional) {
    return NotificationCategory::provisional;
  }
  if (settings.timeSensitiveSetting == platform::UNNotificationSetting::enabled) {
    return request.content().interruptionLevel() ==
                   platform::UNNotificationInterruptionLevel::timeSensitive
               ? NotificationCategory::timeSensitive
               : NotificationCategory::active;
  }
  return NotificationCategory::active;
}

NotificationResponse makeNotificationResponse(
    std::shared_ptr<const platform::UNNotificationResponse> response,
    const platform::UNNotificationSettings& settings) {
  const platform::UNNotificationRequest& request = response->notification().request();
  const bool remote =
      dynamic_cast<const platform::UNPushNotificationTrigger*>(request.trigger().get()) != nullptr;
  // The response field starts null and is moved in last, because request refers into it and is
  // read while the other fields are built.
  NotificationResponse out{nullptr, remote ? NotificationType::online : NotificationType::local,
                           notificationCategory(settings, request),
                           OVPushData(request.content().userInfo())};
  out.response = std::move(response);
  return out;
}

}  // namespace pushkit
