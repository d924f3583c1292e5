// A tapped notification as engagement reporting sees it: how it came, its category, its payload.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "OrvantaPushKit/ov_push_data.h"
#include "platform/usernotifications/notification_center.h"
#include "platform/usernotifications/notification_response.h"

namespace pushkit {

// Where a tapped notification came from.
enum class NotificationType {
  local,   // "local": scheduled by the app
  online,  // "online": a remote push
};
// "local" or "online".
std::string rawValue(NotificationType type);

// How a notification was allowed to reach the user. Raw values 0 to 2.
enum class NotificationCategory : std::int64_t {
  provisional = 0,    // the app's authorisation is provisional
  active = 1,         // ordinary delivery
  timeSensitive = 2,  // time-sensitive, and time-sensitive delivery is enabled
};
// The category with raw value `raw`, or nothing outside 0...2.
std::optional<NotificationCategory> NotificationCategoryFromRaw(std::int64_t raw);
// The raw value in decimal: "0", "1" or "2".
std::string description(NotificationCategory category);

// One tap, ready for reporting. A plain value; safe to hand between threads once built.
struct NotificationResponse {
  std::shared_ptr<const platform::UNNotificationResponse> response;
  NotificationType type;
  NotificationCategory category;
  OVPushData data;
};

// The category rule: provisional authorisation gives provisional; otherwise, with time-sensitive
// delivery enabled, a time-sensitive notification gives timeSensitive; everything else active.
NotificationCategory notificationCategory(const platform::UNNotificationSettings& settings,
                                          const platform::UNNotificationRequest& request);

// The response with its type (online exactly when the request came with a push trigger), its
// category and its payload parsed from the content's user info.
NotificationResponse makeNotificationResponse(
    std::shared_ptr<const platform::UNNotificationResponse> response,
    const platform::UNNotificationSettings& settings);

}  // namespace pushkit
