// The push payload: a notification's user info as the service extension receives it (JSON), read
// into OVPushData and through the content extensions. Properties: parsing never fails or crashes;
// the style is one of 1 to 5; the extension message's JSON text survives a write and a read; the
// content extensions read back what they wrote.
#include <cstdint>
#include <string>

#include "OrvantaPushKit/ov_push_data.h"
#include "OrvantaPushKit/push_content_extensions.h"
#include "fuzz_support.h"
#include "platform/foundation/json.h"
#include "platform/usernotifications/notification_content.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = platform::JSONSerialization::jsonObject(fuzz::text(data, size));
  if (!parsed || !parsed->asDictionary()) return 0;
  const platform::Dictionary& userInfo = *parsed->asDictionary();

  const pushkit::OVPushData push(userInfo);
  const auto raw = static_cast<std::int64_t>(push.style());
  fuzz::require(raw >= 1 && raw <= 5, "the style is one of 1 to 5");
  fuzz::require(push.isContentAvailable() == pushkit::OVPushData::isContentAvailable(userInfo),
                "both content-available tests agree");
  auto image = push.imageURLString();
  fuzz::require(
      image && (*image == push.smallImageURLString() || *image == push.bigImageURLString()),
      "the image URL is the small or the big one");

  if (auto text = pushkit::jsonString(push.extensionMessage())) {
    auto back = pushkit::jsonDictionary(*text);
    fuzz::require(back && *back == *push.extensionMessage(),
                  "the extension message reads back equal");
  }

  platform::UNMutableNotificationContent content;
  content.setUserInfo(userInfo);
  const auto disturb = pushkit::disturbType(content);
  const auto message = pushkit::extensionMessage(content);
  pushkit::setId(content, push.pushId());
  pushkit::setContentId(content, push.contentId());
  pushkit::setDistrubType(content, push.disturbType());
  if (message) {
    platform::Dictionary dictionary;
    for (const auto& [key, value] : *message) dictionary.set(key, value);
    pushkit::setExtensionMessage(content, dictionary);
  }
  fuzz::require(pushkit::disturbType(content) == disturb, "the rule survives its own write");
  fuzz::require(pushkit::extensionMessage(content) == message ||
                    (message && message->empty() && !pushkit::extensionMessage(content)),
                "the extension message survives its own write");
  const pushkit::OVPushData again(content.userInfo());
  fuzz::require(again.pushId() == push.pushId() && again.contentId() == push.contentId(),
                "identifiers survive their own write");
  return 0;
}
