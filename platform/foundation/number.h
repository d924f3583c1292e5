// Number objects: booleans and numbers as the platform boxes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

namespace platform {

enum class ComparisonResult { orderedAscending = -1, orderedSame = 0, orderedDescending = 1 };

// A boxed boolean, signed or unsigned integer or double, as JSON reading and the bridging of plain
// values make them. A boolean stays a boolean: its type encoding ("c") differs from an integer's
// ("q"), which is how a boolean number is told from the number 1. Immutable value; safe to share.
class NSNumber {
 public:
  NSNumber() : value_(0) {}
  explicit NSNumber(bool v) : value_(v) {}
  explicit NSNumber(int v) : value_(v) {}
  explicit NSNumber(long v) : value_(v) {}
  explicit NSNumber(long long v) : value_(v) {}
  explicit NSNumber(unsigned long v) : value_(v) {}
  explicit NSNumber(unsigned long long v) : value_(v) {}
  explicit NSNumber(double v) : value_(v) {}

  // The number object a value bridges to: any boolean or number; nothing for other kinds.
  static std::optional<NSNumber> fromValue(const Value& value);
  // The boxed value (Bool, Integer, Unsigned or Double).
  const Value& value() const { return value_; }

  // Whether the number is non-zero.
  bool boolValue() const;
  // The number as a signed integer: a fraction cut off toward zero, a boolean as 1 or 0, an
  // unsigned value above the signed range by its bit pattern, a double beyond the range clamped
  // (NaN gives 0).
  std::int64_t integerValue() const;
  std::int64_t longLongValue() const { return integerValue(); }
  double doubleValue() const;
  // The type encoding: "c" (boolean), "q" (signed), "Q" (unsigned) or "d" (double).
  const char* objCType() const;
  // Compares the numeric values (a boolean as 1 or 0).
  ComparisonResult compare(const NSNumber& other) const;
  // How the platform prints the number: a boolean as 1 or 0, integers in decimal, doubles in the
  // shortest decimal form that reads back as the same double.
  std::string description() const;

  friend bool operator==(const NSNumber& a, const NSNumber& b) {
    return a.compare(b) == ComparisonResult::orderedSame;
  }

 private:
  Value value_;
};

}  // namespace platform
