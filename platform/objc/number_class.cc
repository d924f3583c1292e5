// NSNumber: a boolean, an integer or a double, kept apart; equal by value.
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/foundation/description.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation_internal.h"

namespace platform::objc {

namespace {

// Stays Nil until registerNumberClass stores the registered class; numberOf and makeNumber pass
// it, so they only find or make numbers after registration.
Class gNumber = Nil;

// The boxed Value of `self` as valueOf finds it for the class gNumber; each reader below treats a
// null result as zero, NO, an empty description or a zero hash.
const Value* numberOf(id self) { return valueOf<Value>(self, gNumber); }

// madeInstance answers +1 and autorelease balances it, so each factory answers an object the
// caller does not own. The instance is of the receiver `cls`, so a subclass receiving the message
// makes an instance of that subclass.
id numberWith(id cls, Value value) { return autorelease(madeInstance(cls, std::move(value))); }
// One factory per C type, as compiled boxed expressions (@(x)) and literals (@1, @YES) name them.
id numberWithBool(id cls, SEL, BOOL value) { return numberWith(cls, Value(value != NO)); }
// Narrow integer types widen to int, so @((char)-1) and @((unsigned char)255) hold the integers -1
// and 255, never a boolean.
id numberWithChar(id cls, SEL, char value) { return numberWith(cls, Value(int{value})); }
id numberWithUnsignedChar(id cls, SEL, unsigned char value) {
  return numberWith(cls, Value(int{value}));
}
id numberWithShort(id cls, SEL, short value) { return numberWith(cls, Value(int{value})); }
id numberWithUnsignedShort(id cls, SEL, unsigned short value) {
  return numberWith(cls, Value(int{value}));
}
id numberWithInt(id cls, SEL, int value) { return numberWith(cls, Value(value)); }
id numberWithUnsignedInt(id cls, SEL, unsigned int value) { return numberWith(cls, Value(value)); }
id numberWithLong(id cls, SEL, long value) { return numberWith(cls, Value(value)); }
id numberWithUnsignedLong(id cls, SEL, unsigned long value) {
  return numberWith(cls, Value(value));
}
id numberWithLongLong(id cls, SEL, long long value) { return numberWith(cls, Value(value)); }
id numberWithUnsignedLongLong(id cls, SEL, unsigned long long value) {
  return numberWith(cls, Value(value));
}
// A float widens to double with its binary error kept: 0.1f becomes 0.10000000149011612.
id numberWithFloat(id cls, SEL, float value) { return numberWith(cls, Value(double{value})); }
id numberWithDouble(id cls, SEL, double value) { return numberWith(cls, Value(value)); }

// Booleans read as 1 or 0 and 64-bit signed integers as they are. An unsigned value that asInt64
// does not give saturates to the largest long long. Doubles map NaN to 0, are clamped at ±2^63
// before the cast (which would otherwise be out of range), and truncate toward zero: 2.9 gives 2,
// -2.9 gives -2.
long long integerOf(const Value* number) {
  if (!number) return 0;
  if (const bool* b = number->asBool()) return *b ? 1 : 0;
  if (auto i = number->asInt64()) return *i;
  if (number->asUInt64()) return std::numeric_limits<long long>::max();
  const double d = number->asNumber().value_or(0);
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(d);
}
// An unsigned 64-bit value is kept whole; otherwise the signed reading is converted, so -1 becomes
// 18446744073709551615.
unsigned long long unsignedOf(const Value* number) {
  if (number) {
    if (auto u = number->asUInt64()) return *u;
  }
  return static_cast<unsigned long long>(integerOf(number));
}
// Any nonzero number is YES: 0.5 gives YES, 0 and 0.0 give NO.
BOOL numberBoolValue(id self, SEL) {
  const Value* number = numberOf(self);
  if (!number) return NO;
  if (const bool* b = number->asBool()) return *b ? YES : NO;
  return number->asNumber().value_or(0) != 0 ? YES : NO;
}
// The long long is narrowed by static_cast, keeping the low bits: 4294967297 gives 1.
int numberIntValue(id self, SEL) { return static_cast<int>(integerOf(numberOf(self))); }
long numberLongValue(id self, SEL) { return static_cast<long>(integerOf(numberOf(self))); }
long long numberLongLongValue(id self, SEL) { return integerOf(numberOf(self)); }
unsigned long numberUnsignedLongValue(id self, SEL) {
  return static_cast<unsigned long>(unsignedOf(numberOf(self)));
}
unsigned long long numberUnsignedLongLongValue(id self, SEL) { return unsignedOf(numberOf(self)); }
// Booleans read as 1.0 or 0.0; integers convert through asNumber.
double numberDoubleValue(id self, SEL) {
  const Value* number = numberOf(self);
  if (!number) return 0;
  if (const bool* b = number->asBool()) return *b ? 1 : 0;
  return number->asNumber().value_or(0);
}
float numberFloatValue(id self, SEL) {
  return static_cast<float>(numberDoubleValue(self, nullptr));
}
// Also registered as stringValue, so both answer the platform's text form of the Value,
// autoreleased.
id numberDescription(id self, SEL) {
  const Value* number = numberOf(self);
  return makeString(number ? description(*number) : "").autoreleased();
}
// Numbers are equal by value whatever their kind (1 and 1.0); a boolean only to a boolean.
BOOL numberIsEqual(id self, SEL, id other) {
  // `other` may be nil or another class; numberOf then gives null and the answer is NO.
  const Value* mine = numberOf(self);
  const Value* theirs = numberOf(other);
  return mine && theirs && *mine == *theirs ? YES : NO;
}
// Goes through hashNumber so that numbers isEqual: calls equal hash alike.
unsigned long numberHash(id self, SEL) {
  const Value* number = numberOf(self);
  return number ? hashNumber(*number) : 0;
}
// An immutable number is its own copy; the retain gives the caller the +1 that copy promises.
id numberCopy(id self, SEL, void*) { return retain(self); }

}  // namespace

// Nil before registerNumberClass has run.
Class NSNumberClass() { return gNumber; }

// Only booleans and numbers are boxed; any other kind of Value gives an empty reference. A result
// that is not empty is owned by the caller (+1).
StrongRef makeNumber(const Value& number) {
  if (!number.isBool() && !number.isNumber()) return {};
  return make(gNumber, number);
}

// A copy of the boxed Value; nullopt for nil or an object that is not a number.
std::optional<Value> numberFrom(id object) {
  if (const Value* number = numberOf(object)) return *number;
  return std::nullopt;
}

// The two boolean hashes are fixed constants. Integers hash as their own bits, so -1 gives the
// largest unsigned long.
unsigned long hashNumber(const Value& number) {
  if (const bool* b = number.asBool()) return *b ? 0x9E3779B9UL : 0x7F4A7C15UL;
  if (auto i = number.asInt64()) return static_cast<unsigned long>(*i);
  const double d = number.asNumber().value_or(0);
  // A whole double in the signed range hashes as that integer, as it equals it.
  if (d >= -9.2233720368547758e18 && d < 9.2233720368547758e18 && d == std::trunc(d)) {
    return static_cast<unsigned long>(static_cast<long long>(d));
  }
  // Other doubles (0.5, NaN, very large values) hash by their bit pattern, copied with memcpy
  // rather than cast.
  unsigned long bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

ORVANTA_OBJC_CLASS_SYMBOL(NSNumber);

// Fills gNumber, which every lookup and makeNumber need. The first list holds instance methods and
// the second class methods. The NSInteger messages share the long implementations because
// NSInteger is long; isEqual:/isEqualToNumber: and description/stringValue also share
// implementations.
void registerNumberClass() {
  gNumber = registerClass({"NSNumber",
                           "NSObject",
                           {
                               method("boolValue", &numberBoolValue),
                               method("intValue", &numberIntValue),
                               method("integerValue", &numberLongValue),
                               method("longValue", &numberLongValue),
                               method("longLongValue", &numberLongLongValue),
                               method("unsignedIntegerValue", &numberUnsignedLongValue),
                               method("unsignedLongValue", &numberUnsignedLongValue),
                               method("unsignedLongLongValue", &numberUnsignedLongLongValue),
                               method("floatValue", &numberFloatValue),
                               method("doubleValue", &numberDoubleValue),
                               method("description", &numberDescription),
                               method("stringValue", &numberDescription),
                               method("isEqual:", &numberIsEqual),
                               method("isEqualToNumber:", &numberIsEqual),
                               method("hash", &numberHash),
                               method("copyWithZone:", &numberCopy),
                           },
                           {
                               method("numberWithBool:", &numberWithBool),
                               method("numberWithChar:", &numberWithChar),
                               method("numberWithUnsignedChar:", &numberWithUnsignedChar),
                               method("numberWithShort:", &numberWithShort),
                               method("numberWithUnsignedShort:", &numberWithUnsignedShort),
                               method("numberWithInt:", &numberWithInt),
                               method("numberWithUnsignedInt:", &numberWithUnsignedInt),
                               method("numberWithLong:", &numberWithLong),
                               method("numberWithInteger:", &numberWithLong),
                               method("numberWithUnsignedLong:", &numberWithUnsignedLong),
                               method("numberWithUnsignedInteger:", &numberWithUnsignedLong),
                               method("numberWithLongLong:", &numberWithLongLong),
                               method("numberWithUnsignedLongLong:", &numberWithUnsignedLongLong),
                               method("numberWithFloat:", &numberWithFloat),
                               method("numberWithDouble:", &numberWithDouble),
                           }});
}

}  // namespace platform::objc
