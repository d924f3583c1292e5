#include "OrvantaZodaRid/json.h"

#include <cstring>

#include "platform/foundation/json.h"

namespace zodarid {

namespace detail {

bool isBooleanNumber(const platform::NSNumber& number) {
  // The reference numbers and their type encodings, made once per process.
  static const platform::NSNumber kTrue(true);
  static const platform::NSNumber kFalse(false);
  static const std::string kTrueEncoding = kTrue.objCType();
  static const std::string kFalseEncoding = kFalse.objCType();
  if (number.compare(kTrue) == platform::ComparisonResult::orderedSame &&
      kTrueEncoding == number.objCType()) {
    return true;
  }
  return number.compare(kFalse) == platform::ComparisonResult::orderedSame &&
         kFalseEncoding == number.objCType();
}

}  // namespace detail

namespace {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUTF8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    int length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > n) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (int k = 2; k < length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string JSONUtils::ParseError::errorDescription() const {
  switch (case_) {
    case Case::internalError:
      return "internal error: " + (wrapped_ ? wrapped_->description() : std::string());
    case Case::invalidObject:
      return "invalid json object";
    case Case::encodingError:
      return "utf8 encode error";
    case Case::formatError:
      return "json top level is not a dictionary";
  }
  return {};
}

std::optional<std::string> JSONUtils::json2String(const platform::Value& object) {
  if (!platform::JSONSerialization::isValidJSONObject(object)) return std::nullopt;
  std::optional<std::string> text = platform::JSONSerialization::data(object, 0);
  if (!text || !isValidUTF8(*text)) return std::nullopt;
  return text;
}

Result<std::string, JSONUtils::ParseError> JSONUtils::jsonToString(const platform::Value& object,
                                                                   unsigned options) {
  if (!platform::JSONSerialization::isValidJSONObject(object)) return ParseError::invalidObject();
  platform::Error writeError;
  std::optional<std::string> text = platform::JSONSerialization::data(object, options, &writeError);
  if (!text) return ParseError::internalError(writeError);
  if (!isValidUTF8(*text)) return ParseError::internalError(ParseError::encodingError());
  return std::move(*text);
}

Result<JSON, JSONUtils::ParseError> JSONUtils::parseJSON(std::string_view data, unsigned options) {
  platform::Error readError;
  std::optional<platform::Value> object =
      platform::JSONSerialization::jsonObject(data, options, &readError);
  if (!object) return ParseError::internalError(readError);
  platform::Dictionary* dictionary = object->asDictionary();
  if (!dictionary) return ParseError::internalError(ParseError::formatError());
  return JSON(std::move(*dictionary));
}

Result<JSON, JSONUtils::ParseError> JSONUtils::parseJSON(const platform::Data& data,
                                                         unsigned options) {
  return parseJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                   options);
}

}  // namespace zodarid
