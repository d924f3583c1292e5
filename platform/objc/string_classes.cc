// NSString, its literals (NSConstantString) and NSMutableString.
#include <string>
#include <string_view>

#include "platform/foundation/text.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation_internal.h"
#include "platform/objc/runtime_internal.h"

namespace platform::objc {

namespace {

Class gString = Nil, gConstantString = Nil, gMutableString = Nil;

// The length in UTF-16 units, as the platform's strings count it.
unsigned long utf16Length(std::string_view text) {
  unsigned long units = 0;
  for (unsigned char c : text) {
    // Counts one unit per byte that does not start with the bits 10, so continuation bytes add
    // nothing, and two for a lead byte of 0xF0 or above, which begins a four-byte character
    // needing a surrogate pair: "é" (0xC3 0xA9) gives 1 and a four-byte character gives 2.
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

// Literals are not read here, since their layout is not a box; stringFrom and the NSConstantString
// methods read them apart.
const std::string* textOf(id self) { return valueOf<std::string>(self, gString); }

// NSString
id stringWithUTF8String(id cls, SEL, const char* text) {
  // Null or invalid UTF-8 gives nil, not an empty string; the result is autoreleased, so the
  // caller does not own it.
  if (!text || !isValidUTF8(text)) return nil;
  return autorelease(madeInstance(cls, std::string(text)));
}
id stringEmpty(id cls, SEL) { return autorelease(madeInstance(cls, std::string())); }
id stringInitWithUTF8String(id self, SEL, const char* text) {
  // Init consumes the allocated reference, so a refused text releases it before answering nil;
  // otherwise the instance would never be freed.
  if (!text || !isValidUTF8(text)) {
    release(self);
    return nil;
  }
  setBox(self, std::make_unique<ValueBox<std::string>>(text));
  return self;
}
id stringInit(id self, SEL) {
  setBox(self, std::make_unique<ValueBox<std::string>>(std::string()));
  return self;
}
const char* stringUTF8String(id self, SEL) {
  const auto* text = textOf(self);
  // The pointer belongs to the box: for a mutable string it stays valid only until the next append
  // or set.
  return text ? text->c_str() : "";
}
unsigned long stringLength(id self, SEL) {
  const auto* text = textOf(self);
  return text ? utf16Length(*text) : 0;
}
BOOL stringIsEqualToString(id self, SEL, id other) {
  auto mine = stringFrom(self);
  auto theirs = stringFrom(other);
  // Also installed as isEqual:, so nil or any object that is not a string compares unequal, while
  // a literal and a boxed string with the same bytes compare equal.
  return mine && theirs && *mine == *theirs ? YES : NO;
}
// Hashes the same bytes isEqualToString: compares, so equal strings of either layout hash alike,
// as a dictionary key needs.
unsigned long stringHash(id self, SEL) { return hashBytes(stringFrom(self).value_or("")); }
// Retaining and then autoreleasing hands back self unowned; once the pool drains, the count is
// where it was.
id selfDescription(id self, SEL) { return autorelease(retain(self)); }
// An immutable string is its own copy; a mutable one's copy is an immutable string of its text.
id stringCopy(id self, SEL, void*) {
  // Both paths return an owned reference, as copyWithZone: must; for a literal, retain is
  // constantRetain, so it stays uncounted.
  if (!isKindOf(self, gMutableString)) return retain(self);
  return make(gString, stringFrom(self).value_or("")).take();
}
id stringMutableCopy(id self, SEL, void*) {
  return make(gMutableString, stringFrom(self).value_or("")).take();
}

// NSConstantString: lives for the process; retain and release do nothing.
const char* constantUTF8String(id self, SEL) {
  return reinterpret_cast<ConstantString*>(self)->text;
}
unsigned long constantLength(id self, SEL) {
  auto* literal = reinterpret_cast<ConstantString*>(self);
  return utf16Length(std::string_view(literal->text, literal->length));
}
// Also installed as autorelease and description, so a literal never enters a pool and draining
// never releases it.
id constantRetain(id self, SEL) { return self; }
void constantRelease(id, SEL) {}

// NSMutableString (one thread at a time). A text of another class changes nothing (logged).
void mutableAppendString(id self, SEL, id text) {
  auto* box = mutableBoxOf<std::string>(self, gMutableString);
  // stringFrom returns a copy, so appending a string to itself works: "ab" becomes "abab".
  auto appended = stringFrom(text);
  if (!box || !appended) {
    logFoundationError("-[NSMutableString appendString:] takes an NSString, not " +
                       className(text) + "; nothing was appended");
    return;
  }
  box->value += *appended;
  // Counts each successful change; a refused call leaves it as it was.
  ++box->mutations;
}
void mutableSetString(id self, SEL, id text) {
  auto* box = mutableBoxOf<std::string>(self, gMutableString);
  auto replacement = stringFrom(text);
  if (!box || !replacement) {
    logFoundationError("-[NSMutableString setString:] takes an NSString, not " + className(text) +
                       "; the text is unchanged");
    return;
  }
  box->value = std::move(*replacement);
  ++box->mutations;
}

}  // namespace

bool isConstantString(id object) {
  // Compares the exact class, so only instances of NSConstantString itself count; the Nil check
  // stops any object from matching before registration.
  return gConstantString != Nil && object_getClass(object) == gConstantString;
}

Class NSStringClass() { return gString; }
Class NSMutableStringClass() { return gMutableString; }

StrongRef makeString(std::string text) { return make(gString, std::move(text)); }

std::optional<std::string> stringFrom(id object) {
  if (!object) return std::nullopt;
  if (isConstantString(object)) {
    auto* literal = reinterpret_cast<ConstantString*>(object);
    return std::string(literal->text, literal->length);
  }
  if (const auto* text = textOf(object)) return *text;
  return std::nullopt;
}

unsigned long hashBytes(std::string_view bytes) {
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
  return static_cast<unsigned long>(hash);
}

ORVANTA_OBJC_CLASS_SYMBOL(NSString);
ORVANTA_OBJC_CLASS_SYMBOL(NSConstantString);
ORVANTA_OBJC_CLASS_SYMBOL(NSMutableString);

void registerStringClasses() {
  // NSString is registered first because both subclasses name it as their superclass; the second
  // method list holds class methods.
  gString = registerClass({"NSString",
                           "NSObject",
                           {
                               method("init", &stringInit),
                               method("initWithUTF8String:", &stringInitWithUTF8String),
                               method("UTF8String", &stringUTF8String),
                               method("length", &stringLength),
                               method("isEqualToString:", &stringIsEqualToString),
                               method("isEqual:", &stringIsEqualToString),
                               method("hash", &stringHash),
                               method("copyWithZone:", &stringCopy),
                               method("mutableCopyWithZone:", &stringMutableCopy),
                               method("description", &selfDescription),
                           },
                           {
                               method("string", &stringEmpty),
                               method("stringWithUTF8String:", &stringWithUTF8String),
                           }});
  gConstantString = registerClass({"NSConstantString",
                                   "NSString",
                                   {
                                       method("UTF8String", &constantUTF8String),
                                       method("length", &constantLength),
                                       method("retain", &constantRetain),
                                       method("release", &constantRelease),
                                       method("autorelease", &constantRetain),
                                       method("description", &constantRetain),
                                   }});
  gMutableString = registerClass({"NSMutableString",
                                  "NSString",
                                  {
                                      method("appendString:", &mutableAppendString),
                                      method("setString:", &mutableSetString),
                                  }});
}

}  // namespace platform::objc
