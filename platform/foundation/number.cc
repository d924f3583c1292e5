/*
 * Boxes booleans and numbers in a Value and converts them by kind: booleans first, then doubles,
 * then integers readable as signed 64-bit, with unsigned values above that range last. Comparison
 * and printing keep integers exact instead of passing them through double.
 */
#include "platform/foundation/number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform {

std::optional<NSNumber> NSNumber::fromValue(const Value& value) {
  NSNumber number;
  switch (value.kind()) {
    case Value::Kind::Bool:
    case Value::Kind::Integer:
    case Value::Kind::Unsigned:
    case Value::Kind::Double:
      // The Value is kept whole with its kind, so a boolean stays a boolean.
      number.value_ = value;
      return number;
    default:
      return std::nullopt;
  }
}

bool NSNumber::boolValue() const {
  if (const bool* b = value_.asBool()) return *b;
  if (const double* d = value_.asDouble()) return *d != 0;
  if (auto i = value_.asInt64()) return *i != 0;
  return true;  // unsigned above the signed range
}

std::int64_t NSNumber::integerValue() const {
  if (const bool* b = value_.asBool()) return *b ? 1 : 0;
  if (const double* d = value_.asDouble()) {
    if (std::isnan(*d)) return 0;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // 2^63 is exact as a double, so anything at or above it clamps to max; -2^63 itself is in
    // range and converts exactly, and other values truncate toward zero (-2.7 gives -2).
    if (*d >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (*d < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(*d);
  }
  if (auto i = value_.asInt64()) return *i;
  // Unsigned above the signed range: the same 64 bits read as signed.
  return static_cast<std::int64_t>(*value_.asUInt64());
}

double NSNumber::doubleValue() const {
  if (const bool* b = value_.asBool()) return *b ? 1.0 : 0.0;
  return *value_.asNumber();
}

const char* NSNumber::objCType() const {
  switch (value_.kind()) {
    case Value::Kind::Bool:
      return "c";
    case Value::Kind::Unsigned:
      return "Q";
    case Value::Kind::Double:
      return "d";
    default:
      return "q";
  }
}

ComparisonResult NSNumber::compare(const NSNumber& other) const {
  auto order = [](auto a, auto b) {
    if (a < b) return ComparisonResult::orderedAscending;
    if (b < a) return ComparisonResult::orderedDescending;
    return ComparisonResult::orderedSame;
  };
  const bool exactA = value_.kind() != Value::Kind::Double;
  const bool exactB = other.value_.kind() != Value::Kind::Double;
  if (exactA && exactB) {
    // Integers compare exactly, also beyond the range a double holds exactly.
    const bool unsignedA = value_.kind() == Value::Kind::Unsigned && !value_.asInt64();
    const bool unsignedB = other.value_.kind() == Value::Kind::Unsigned && !other.value_.asInt64();
    // An Unsigned that asInt64 cannot read exceeds every signed value, so it orders above any
    // signed integer or boolean.
    if (unsignedA || unsignedB) {
      if (unsignedA && unsignedB) {
        return order(*value_.asUInt64(), *other.value_.asUInt64());
      }
      // Only one side is above the signed range, so that side is larger: 2^64-1 against 5 gives
      // orderedDescending.
      return unsignedA ? ComparisonResult::orderedDescending : ComparisonResult::orderedAscending;
    }
    return order(integerValue(), other.integerValue());
  }
  // When either side is a double, both compare as doubles; a NaN is neither less nor greater, so
  // it reports orderedSame.
  return order(doubleValue(), other.doubleValue());
}

std::string NSNumber::description() const {
  // 64 bytes exceed the shortest round-trip form of any double and any 64-bit decimal.
  char buffer[64];
  std::to_chars_result result{};
  switch (value_.kind()) {
    case Value::Kind::Bool:
      return *value_.asBool() ? "1" : "0";
    case Value::Kind::Double:
      result = std::to_chars(buffer, buffer + sizeof buffer, *value_.asDouble());
      break;
    case Value::Kind::Unsigned:
      if (!value_.asInt64()) {
        result = std::to_chars(buffer, buffer + sizeof buffer, *value_.asUInt64());
        break;
      }
      // An Unsigned within the signed range prints its same digits through integerValue().
      [[fallthrough]];
    default:
      result = std::to_chars(buffer, buffer + sizeof buffer, integerValue());
  }
  return std::string(buffer, result.ptr);
}

}  // namespace platform
