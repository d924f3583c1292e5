/*
 * Turns a remote notification's userInfo dictionary into an OVPushData value, filling defaults for
 * missing fields, and maps raw numbers onto the style and disturb enums. Text fields are read only
 * when they are stored as strings. The style arrives as decimal text and goes through parseStyle,
 * the disturb type arrives as an integer, and sound and content-available come from the nested aps
 * dictionary. jsonDictionary and jsonString convert between JSON text and dictionaries; the former
 * also decodes the extension message.
 */
#include "OrvantaPushKit/ov_push_data.h"

#include <charconv>

#include "platform/foundation/json.h"

namespace pushkit {

namespace {

// Gives nothing when the key is missing or its value is not a string; a number stored under the
// key is not converted.
std::optional<std::string> textAt(const platform::Dictionary& d, const char* key) {
  const platform::Value* value = d.find(key);
  if (!value || !value->asString()) return std::nullopt;
  return *value->asString();
}

const platform::Dictionary* apsOf(const platform::Dictionary& userInfo) {
  const platform::Value* aps = userInfo.find(payload::kAps);
  // Gives nullptr when aps is absent or is not a dictionary.
  return aps ? aps->asDictionary() : nullptr;
}

}  // namespace

std::optional<OVPushStyle> OVPushStyleFromRaw(std::int64_t raw) {
  // Only raw values 1 through 5 are styles; 0, 6 or any negative value give nothing.
  if (raw < 1 || raw > 5) return std::nullopt;
  return static_cast<OVPushStyle>(raw);
}

std::optional<OVPushDisturbType> OVPushDisturbTypeFromRaw(std::int64_t raw) {
  // Only raw values 0 through 2 are disturb types.
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<OVPushDisturbType>(raw);
}

const std::vector<OVPushDisturbType>& OVPushDisturbTypeAllCases() {
  static const std::vector<OVPushDisturbType> cases{
      OVPushDisturbType::none, OVPushDisturbType::today, OVPushDisturbType::next24Hours};
  return cases;
}

OVPushStyle parseStyle(const std::optional<std::string>& text) {
  // Missing or empty text falls back to the plain text style.
  if (!text || text->empty()) return OVPushStyle::text;
  std::string_view digits = *text;
  bool negative = false;
  // One leading sign is accepted: "+3" gives 3, while "-3" parses to -3, which OVPushStyleFromRaw
  // rejects.
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  std::int64_t raw = 0;
  // Anything else, such as "3a", " 3" or a bare sign, leaves raw at 0, which maps to the text
  // style.
  const bool allDigits =
      !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (allDigits) {
    // Parse the magnitude with the sign so that the most negative value still fits.
    std::string signedText;
    if (negative) signedText += '-';
    signedText.append(digits);
    auto [end, error] =
        std::from_chars(signedText.data(), signedText.data() + signedText.size(), raw);
    // A value beyond the int64 range, for example twenty nines, makes from_chars report out of
    // range, and raw falls back to 0.
    if (error != std::errc() || end != signedText.data() + signedText.size()) raw = 0;
  }
  return OVPushStyleFromRaw(raw).value_or(OVPushStyle::text);
}

bool OVPushData::isContentAvailable(const platform::Dictionary& userInfo) {
  const platform::Dictionary* aps = apsOf(userInfo);
  if (!aps) return false;
  const platform::Value* flag = aps->find(payload::kContentAvailable);
  // Only a flag whose integer reading is 1 counts; 0, a missing flag or a value with no integer
  // reading give false.
  return flag && flag->asInt64() == 1;
}

// Missing ids become the literal "void" and missing text fields become empty strings. The event
// URL stays an optional, so absence is kept.
OVPushData::OVPushData(const platform::Dictionary& userInfo)
    : isContentAvailable_(isContentAvailable(userInfo)),
      pushId_(textAt(userInfo, payload::kId).value_or("void")),
      title_(textAt(userInfo, payload::kTitle).value_or("")),
      content_(textAt(userInfo, payload::kContent).value_or("")),
      eventURLString_(textAt(userInfo, payload::kEventURL)),
      smallImageURLString_(textAt(userInfo, payload::kImageURL).value_or("")),
      bigImageURLString_(textAt(userInfo, payload::kBigImageURL).value_or("")),
      contentId_(textAt(userInfo, payload::kContentId).value_or("void")),
      style_(parseStyle(textAt(userInfo, payload::kStyle))),
      disturbType_(0) {
  if (const platform::Dictionary* aps = apsOf(userInfo)) sound_ = textAt(*aps, payload::kSound);
  if (const platform::Value* disturb = userInfo.find(payload::kDisturbType)) {
    // A disturb value with no integer reading keeps 0.
    disturbType_ = disturb->asInt64().value_or(0);
  }
  if (auto message = textAt(userInfo, payload::kExtensionMessage)) {
    // Text that is not valid JSON, or JSON that is not an object, leaves the extension message
    // empty.
    extensionMessage_ = jsonDictionary(*message);
  }
}

std::optional<std::string> OVPushData::imageURLString() const {
  // The big image wins only for the bigImage style with a non-empty URL; otherwise the small URL
  // is returned, even when it is empty.
  if (style_ == OVPushStyle::bigImage && !bigImageURLString_.empty()) return bigImageURLString_;
  return smallImageURLString_;
}

std::optional<platform::Dictionary> jsonDictionary(std::string_view text) {
  auto parsed = platform::JSONSerialization::jsonObject(text);
  if (!parsed || !parsed->asDictionary()) return std::nullopt;
  return std::move(*parsed->asDictionary());
}

std::optional<std::string> jsonString(const std::optional<platform::Dictionary>& dictionary) {
  // An absent or empty dictionary gives nothing rather than the text "{}".
  if (!dictionary || dictionary->empty()) return std::nullopt;
  // The writer refuses values JSON cannot hold (and its output is always UTF-8 text).
  return platform::JSONSerialization::data(platform::Value(*dictionary));
}

}  // namespace pushkit
