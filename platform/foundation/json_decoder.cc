/*
 * Implements the decoder's error reporting: it turns a DecodingError into readable text and into
 * the platform error object, and records failures at a Decoder's current value. Every child
 * Decoder of one decode points at the same optional error slot, so record keeps only the first
 * failure. typeMismatch builds its message from the expected type name and what the value actually
 * holds.
 */
#include "platform/foundation/json_decoder.h"

namespace platform {

namespace {

// Returns the enumerator's own name; the trailing return covers a value outside the four
// enumerators.
const char* kindName(DecodingError::Kind kind) {
  switch (kind) {
    case DecodingError::Kind::typeMismatch:
      return "typeMismatch";
    case DecodingError::Kind::valueNotFound:
      return "valueNotFound";
    case DecodingError::Kind::keyNotFound:
      return "keyNotFound";
    case DecodingError::Kind::dataCorrupted:
      return "dataCorrupted";
  }
  return "dataCorrupted";
}

// All three numeric kinds read as "a number", and any kind not listed reads as "a value".
const char* foundName(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Bool:
      return "a boolean";
    case Value::Kind::Integer:
    case Value::Kind::Unsigned:
    case Value::Kind::Double:
      return "a number";
    case Value::Kind::String:
      return "a string";
    case Value::Kind::Array:
      return "an array";
    case Value::Kind::Dictionary:
      return "a dictionary";
    default:
      return "a value";
  }
}

}  // namespace

std::string DecodingError::description() const {
  std::string path;
  // Components are joined with ", ", so an empty path prints as "[]".
  for (const auto& component : codingPath) {
    if (!path.empty()) path += ", ";
    path += component;
  }
  return std::string(kindName(kind)) + "(codingPath: [" + path +
         "], debugDescription: " + debugDescription + ")";
}

Error DecodingError::nsError() const {
  const bool missing = kind == Kind::keyNotFound || kind == Kind::valueNotFound;
  Error error{
      NSCocoaErrorDomain, missing ? NSCoderValueNotFoundError : NSCoderReadCorruptError, {}};
  error.userInfo.set(NSDebugDescriptionErrorKey, debugDescription);
  error.userInfo.set(NSLocalizedDescriptionKey,
                     missing
                         ? "The data couldn\u2019t be read because it is missing."
                         : "The data couldn\u2019t be read because it isn\u2019t in the correct "
                           "format.");
  // JSONDecoder sets the reader's error for text that is not JSON, and it is nested under
  // NSUnderlyingErrorKey.
  if (underlyingError) error.userInfo.set(NSUnderlyingErrorKey, errorValue(*underlyingError));
  return error;
}

bool Decoder::contains(std::string_view key) const {
  const Dictionary* dictionary = value_.asDictionary();
  return dictionary && dictionary->contains(key);
}

void Decoder::record(DecodingError::Kind kind, std::string debugDescription) {
  // Children share error_ with their parent, so a later failure anywhere in the same decode stops
  // here.
  if (error_->has_value()) return;  // the first failure explains the rest
  *error_ = DecodingError{kind, path_, std::move(debugDescription), std::nullopt};
}

void Decoder::typeMismatch(const char* expected) {
  // Decoding a String from 5 records "Expected to decode String but found a number instead.".
  record(DecodingError::Kind::typeMismatch, std::string("Expected to decode ") + expected +
                                                " but found " + foundName(value_) + " instead.");
}

}  // namespace platform
