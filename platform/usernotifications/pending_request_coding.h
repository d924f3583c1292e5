// The stored form of a pending notification request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/usernotifications/notification_content.h"

namespace platform {

// The stored form of one request: compact JSON of its content (title, subtitle, body, badge,
// sound, interruption level, attachments, category and thread) with its trigger (calendar
// components, time interval with its start, or push), and apart from it the user info in the
// tagged form that keeps every value's kind (tagged_value.h). Stateless; safe from any thread.
struct PendingRequestCoding {
  struct Stored {
    std::string request;
    std::string userInfo;
  };
  // The stored texts of `request`; nothing when its user info holds a value that cannot be
  // stored (an opaque object) or a number JSON cannot hold.
  static std::optional<Stored> encode(const UNNotificationRequest& request);
  // The request stored under `identifier`; nothing when the texts are not a stored form.
  static std::optional<UNNotificationRequest> decode(std::string identifier,
                                                     std::string_view request,
                                                     std::string_view userInfo);
};

}  // namespace platform
