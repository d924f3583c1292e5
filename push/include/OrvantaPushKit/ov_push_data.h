// The parsed form of one notification payload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace pushkit {

// How a push is shown. Raw values 1 to 5.
enum class OVPushStyle : std::int64_t {
  text = 1,      // no image
  altText = 2,   // handled exactly as text
  image = 3,     // the small image is attached
  bigImage = 4,  // the big image when its URL is non-empty, else the small one
  altImage = 5,  // handled exactly as image
};

// The style with raw value `raw`, or nothing outside 1...5.
std::optional<OVPushStyle> OVPushStyleFromRaw(std::int64_t raw);

// The do-not-disturb rule of a notification. Raw values 0 to 2.
enum class OVPushDisturbType : std::int64_t {
  none = 0,         // no rule
  today = 1,        // drop a pending notification that would fire today
  next24Hours = 2,  // drop one that would fire within the next 86400 seconds
};

// The rule with raw value `raw`, or nothing outside 0...2.
std::optional<OVPushDisturbType> OVPushDisturbTypeFromRaw(std::int64_t raw);
// Every rule in raw order.
const std::vector<OVPushDisturbType>& OVPushDisturbTypeAllCases();

// Payload keys the kit reads and writes.
namespace payload {
inline constexpr const char* kId = "vmr_id";
inline constexpr const char* kTitle = "vmr_title";
inline constexpr const char* kContent = "vmr_content";
inline constexpr const char* kEventURL = "vmr_event_url";
inline constexpr const char* kImageURL = "vmr_image_url";
inline constexpr const char* kBigImageURL = "vmr_big_image_url";
inline constexpr const char* kContentId = "vmr_content_id";
inline constexpr const char* kDisturbType = "vmr_disturb_type";
inline constexpr const char* kStyle = "vmr_style";
inline constexpr const char* kExtensionMessage = "vmr_extension_msg";
inline constexpr const char* kAps = "aps";
inline constexpr const char* kSound = "sound";
inline constexpr const char* kContentAvailable = "content-available";
}  // namespace payload

// One notification payload, parsed. Parsing never fails: a missing value, or one of another type,
// takes its default. Immutable apart from contentId; may be handed between threads, but
// setContentId() must not race with readers.
class OVPushData {
 public:
  // Parses a user-info dictionary (text keys; values as the platform delivered them).
  explicit OVPushData(const platform::Dictionary& userInfo);
  virtual ~OVPushData() = default;

  // Whether "aps" holds "content-available" as the integer 1, without building the object.
  static bool isContentAvailable(const platform::Dictionary& userInfo);

  bool isContentAvailable() const { return isContentAvailable_; }
  const std::string& pushId() const { return pushId_; }
  const std::string& title() const { return title_; }
  const std::string& content() const { return content_; }
  const std::optional<std::string>& eventURLString() const { return eventURLString_; }
  const std::string& smallImageURLString() const { return smallImageURLString_; }
  const std::string& bigImageURLString() const { return bigImageURLString_; }
  OVPushStyle style() const { return style_; }
  const std::optional<std::string>& sound() const { return sound_; }
  const std::optional<platform::Dictionary>& extensionMessage() const { return extensionMessage_; }
  // The do-not-disturb rule as sent, not narrowed to OVPushDisturbType.
  std::int64_t disturbType() const { return disturbType_; }

  // The big image URL for style 4 when it is non-empty, else the small one (possibly "").
  virtual std::optional<std::string> imageURLString() const;
  virtual const std::string& contentId() const { return contentId_; }
  virtual void setContentId(std::string contentId) { contentId_ = std::move(contentId); }

 private:
  bool isContentAvailable_;
  std::string pushId_;
  std::string title_;
  std::string content_;
  std::optional<std::string> eventURLString_;
  std::string smallImageURLString_;
  std::string bigImageURLString_;
  std::string contentId_;
  OVPushStyle style_;
  std::optional<std::string> sound_;
  std::optional<platform::Dictionary> extensionMessage_;
  std::int64_t disturbType_;
};

// The style rule for the "vmr_style" text: an optional sign and ASCII digits only, else 0; a
// result outside 1...5 gives 1. Absent or empty text gives 1.
OVPushStyle parseStyle(const std::optional<std::string>& text);

// The top-level object of a JSON text when it is a dictionary; nothing for any other value or
// for text that is not JSON.
std::optional<platform::Dictionary> jsonDictionary(std::string_view text);
// Compact JSON text of a dictionary (no sorting, no pretty printing); nothing for no dictionary,
// an empty one, or one holding values JSON cannot hold.
std::optional<std::string> jsonString(const std::optional<platform::Dictionary>& dictionary);

}  // namespace pushkit
