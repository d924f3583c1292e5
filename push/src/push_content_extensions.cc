/*
 * Stores push identifiers, a disturb type and an extension message in a notification content's
 * user-info dictionary, reads the last two back, and appends an image attachment to the content.
 * Every setter goes through editUserInfo, so each one copies the whole dictionary, changes only
 * its own key and writes the dictionary back. The readers check what they find: disturbType
 * accepts only the raw values 1 and 2, and extensionMessage accepts only a JSON object whose
 * members are all text.
 */
#include "OrvantaPushKit/push_content_extensions.h"

namespace pushkit {

namespace {

// Reads the whole user-info dictionary, lets `change` edit it, writes it back.
template <typename Change>
void editUserInfo(platform::UNMutableNotificationContent& content, Change change) {
  platform::Dictionary userInfo = content.userInfo();
  change(userInfo);
  content.setUserInfo(std::move(userInfo));
}

}  // namespace

void setId(platform::UNMutableNotificationContent& content, const std::string& pushId) {
  editUserInfo(content, [&](platform::Dictionary& d) { d.set(payload::kId, pushId); });
}

void setContentId(platform::UNMutableNotificationContent& content, const std::string& contentId) {
  editUserInfo(content, [&](platform::Dictionary& d) { d.set(payload::kContentId, contentId); });
}

void setDistrubType(platform::UNMutableNotificationContent& content, std::int64_t disturbType) {
  editUserInfo(content, [&](platform::Dictionary& d) {
    d.set(payload::kDisturbType, static_cast<long long>(disturbType));
  });
}

void setExtensionMessage(platform::UNMutableNotificationContent& content,
                         const std::optional<platform::Dictionary>& message) {
  editUserInfo(content, [&](platform::Dictionary& d) {
    // When jsonString gives no text, for example because there is no message, the key is erased so
    // that an older message does not stay behind.
    if (auto text = jsonString(message)) {
      d.set(payload::kExtensionMessage, *text);
    } else {
      d.erase(payload::kExtensionMessage);
    }
  });
}

void setImageURL(platform::UNMutableNotificationContent& content,
                 const std::optional<platform::URL>& url, const std::string& identifier) {
  // With no URL, or when the attachment cannot be created, the content is left as it was and the
  // caller is not told.
  if (!url) return;
  auto attachment = platform::UNNotificationAttachment::attachment(identifier, *url);
  if (!attachment) return;
  auto attachments = content.attachments();
  attachments.push_back(std::move(*attachment));
  content.setAttachments(std::move(attachments));
}

OVPushDisturbType disturbType(const platform::UNNotificationContent& content) {
  const platform::Value* value = content.userInfo().find(payload::kDisturbType);
  auto raw = value ? value->asInt64() : std::nullopt;
  // An absent or non-integer value gives nullopt, which equals neither 1 nor 2; a stored 3 also
  // falls through to none.
  if (raw == 1 || raw == 2) return static_cast<OVPushDisturbType>(*raw);
  return OVPushDisturbType::none;
}

std::optional<std::map<std::string, std::string>> extensionMessage(
    const platform::UNNotificationContent& content) {
  const platform::Value* value = content.userInfo().find(payload::kExtensionMessage);
  if (!value || !value->asString()) return std::nullopt;
  auto decoded = jsonDictionary(*value->asString());
  if (!decoded) return std::nullopt;
  std::map<std::string, std::string> message;
  for (const auto& [key, member] : *decoded) {
    // One member that is not text rejects the whole message rather than dropping just that member.
    if (!member.asString()) return std::nullopt;
    message.emplace(key, *member.asString());
  }
  return message;
}

}  // namespace pushkit
