// The kit's keys in a notification's user-info dictionary, written and read on content objects.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "OrvantaPushKit/ov_push_data.h"
#include "platform/foundation/url.h"
#include "platform/usernotifications/notification_content.h"

namespace pushkit {

// Each setter reads the content's whole user-info dictionary, changes one key and writes the
// dictionary back. A content object must not be changed from two threads at once.

// Stores `pushId` under "vmr_id".
void setId(platform::UNMutableNotificationContent& content, const std::string& pushId);
// Stores `contentId` under "vmr_content_id".
void setContentId(platform::UNMutableNotificationContent& content, const std::string& contentId);
// Stores the integer under "vmr_disturb_type", without range check.
void setDistrubType(platform::UNMutableNotificationContent& content, std::int64_t disturbType);
// Stores jsonString(message) under "vmr_extension_msg"; removes the key when that gives nothing.
void setExtensionMessage(platform::UNMutableNotificationContent& content,
                         const std::optional<platform::Dictionary>& message);
// Appends an attachment for the file `url` under `identifier`, after any existing ones. No URL, or
// a file the platform refuses, leaves the content unchanged.
void setImageURL(platform::UNMutableNotificationContent& content,
                 const std::optional<platform::URL>& url, const std::string& identifier);

// "vmr_disturb_type" when it is the integer 1 or 2, else OVPushDisturbType::none.
OVPushDisturbType disturbType(const platform::UNNotificationContent& content);
// The extension message when its JSON text decodes to an object whose values are all text.
std::optional<std::map<std::string, std::string>> extensionMessage(
    const platform::UNNotificationContent& content);

}  // namespace pushkit
