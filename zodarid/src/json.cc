/*
 * Helpers around the platform's JSON support. detail::isBooleanNumber tells boolean numbers apart
 * from numeric ones. The JSONUtils functions write a Value as JSON text and parse text or data
 * into a JSON that must be a dictionary at the top level. Failures come back as ParseError cases,
 * with platform errors wrapped in internalError.
 */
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
  // Both the value and the type encoding must match, so an integer 1 compares equal to true but is
  // not taken as a boolean.
  if (number.compare(kTrue) == platform::ComparisonResult::orderedSame &&
      kTrueEncoding == number.objCType()) {
    return true;
  }
  return number.compare(kFalse) == platform::ComparisonResult::orderedSame &&
         kFalseEncoding == number.objCType();
}

}  // namespace detail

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

// Any failure gives nothing, without a reason; options 0 writes the compact form.
std::optional<std::string> JSONUtils::json2String(const platform::Value& object) {
  // The writer refuses what is not a valid JSON object and text that is not UTF-8.
  return platform::JSONSerialization::data(object, 0);
}

Result<std::string, JSONUtils::ParseError> JSONUtils::jsonToString(const platform::Value& object,
                                                                   unsigned options) {
  // The checks run in order: an invalid object, then text that is not UTF-8 (encodingError wrapped
  // in internalError), then whatever error the writer reports.
  if (!platform::JSONSerialization::isValidJSONObject(object)) return ParseError::invalidObject();
  // Text that is not UTF-8 is the encoding failure (the platform's writer refuses it outright).
  if (!platform::JSONSerialization::hasOnlyUTF8Text(object)) {
    return ParseError::internalError(ParseError::encodingError());
  }
  platform::Error writeError;
  std::optional<std::string> text = platform::JSONSerialization::data(object, options, &writeError);
  if (!text) return ParseError::internalError(writeError);
  return std::move(*text);
}

Result<JSON, JSONUtils::ParseError> JSONUtils::parseJSON(std::string_view data, unsigned options) {
  platform::Error readError;
  std::optional<platform::Value> object =
      platform::JSONSerialization::jsonObject(data, options, &readError);
  // Text that is not valid JSON gives the reader's error wrapped in internalError.
  if (!object) return ParseError::internalError(readError);
  platform::Dictionary* dictionary = object->asDictionary();
  // A top-level array or scalar parses but is refused, as formatError wrapped in internalError.
  if (!dictionary) return ParseError::internalError(ParseError::formatError());
  return JSON(std::move(*dictionary));
}

Result<JSON, JSONUtils::ParseError> JSONUtils::parseJSON(const platform::Data& data,
                                                         unsigned options) {
  // Views the bytes as characters without copying, with the same options.
  return parseJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                   options);
}

}  // namespace zodarid
