#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/description.h"
#include "platform/foundation/environment.h"
#include "platform/objc/box.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation.h"
#include "platform/objc/runtime_internal.h"
#include "platform/oslog/os_log.h"

namespace platform::objc {

namespace {

Class gString = Nil, gConstantString = Nil, gNumber = Nil, gDictionary = Nil,
      gMutableDictionary = Nil, gArray = Nil, gData = Nil, gURL = Nil, gDate = Nil, gError = Nil;

// A string literal as the compiler lays it out (the class named by -fconstant-string-class).
struct ConstantString {
  Class isa;
  const char* text;
  unsigned int length;
};

// The deleter of opaque values that hold an object: recognised to give the object back.
struct ObjectReleaser {
  void operator()(const void* object) const { release(static_cast<id>(const_cast<void*>(object))); }
};

void logError(const std::string& message) {
  OSLog("platform.objc", "foundation").log(OSLogType::error, message);
}

bool isValidUTF8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t minimum;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, minimum = 0x10000;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    char32_t point = c & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The length in UTF-16 units, as the platform's strings count it.
unsigned long utf16Length(std::string_view text) {
  unsigned long units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

const std::string* textOf(id self) { return valueOf<std::string>(self, gString); }

// NSString
id stringWithUTF8String(id cls, SEL, const char* text) {
  if (!text || !isValidUTF8(text)) return nil;
  return makeInstance(reinterpret_cast<Class>(cls), std::make_unique<ValueBox<std::string>>(text))
      .autoreleased();
}
id stringInitWithUTF8String(id self, SEL, const char* text) {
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
  return text ? text->c_str() : "";
}
unsigned long stringLength(id self, SEL) {
  const auto* text = textOf(self);
  return text ? utf16Length(*text) : 0;
}
BOOL stringIsEqualToString(id self, SEL, id other) {
  auto mine = stringFrom(self);
  auto theirs = stringFrom(other);
  return mine && theirs && *mine == *theirs ? YES : NO;
}
id selfDescription(id self, SEL) { return autorelease(retain(self)); }

// NSConstantString: lives for the process; retain and release do nothing.
const char* constantUTF8String(id self, SEL) {
  return reinterpret_cast<ConstantString*>(self)->text;
}
unsigned long constantLength(id self, SEL) {
  auto* literal = reinterpret_cast<ConstantString*>(self);
  return utf16Length(std::string_view(literal->text, literal->length));
}
id constantRetain(id self, SEL) { return self; }
void constantRelease(id, SEL) {}

// NSNumber
id numberWith(id cls, Value value) {
  return makeInstance(reinterpret_cast<Class>(cls),
                      std::make_unique<ValueBox<Value>>(std::move(value)))
      .autoreleased();
}
id numberWithBool(id cls, SEL, BOOL value) { return numberWith(cls, Value(value != NO)); }
id numberWithInt(id cls, SEL, int value) { return numberWith(cls, Value(value)); }
id numberWithInteger(id cls, SEL, long value) { return numberWith(cls, Value(value)); }
id numberWithLongLong(id cls, SEL, long long value) { return numberWith(cls, Value(value)); }
id numberWithDouble(id cls, SEL, double value) { return numberWith(cls, Value(value)); }

const Value* numberOf(id self) { return valueOf<Value>(self, gNumber); }

long long integerOf(const Value* number) {
  if (!number) return 0;
  if (const bool* b = number->asBool()) return *b ? 1 : 0;
  if (auto i = number->asInt64()) return *i;
  if (auto u = number->asUInt64()) return std::numeric_limits<long long>::max();
  const double d = number->asNumber().value_or(0);
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(d);
}
BOOL numberBoolValue(id self, SEL) {
  const Value* number = numberOf(self);
  if (!number) return NO;
  if (const bool* b = number->asBool()) return *b ? YES : NO;
  return number->asNumber().value_or(0) != 0 ? YES : NO;
}
int numberIntValue(id self, SEL) { return static_cast<int>(integerOf(numberOf(self))); }
long numberIntegerValue(id self, SEL) { return static_cast<long>(integerOf(numberOf(self))); }
long long numberLongLongValue(id self, SEL) { return integerOf(numberOf(self)); }
double numberDoubleValue(id self, SEL) {
  const Value* number = numberOf(self);
  if (!number) return 0;
  if (const bool* b = number->asBool()) return *b ? 1 : 0;
  return number->asNumber().value_or(0);
}
id numberDescription(id self, SEL) {
  const Value* number = numberOf(self);
  return makeString(number ? description(*number) : "").autoreleased();
}

// NSDictionary and NSMutableDictionary
Dictionary* dictionaryOf(id self) { return valueOf<Dictionary>(self, gDictionary); }

id dictionaryEmpty(id cls, SEL) {
  return makeInstance(reinterpret_cast<Class>(cls),
                      std::make_unique<ValueBox<Dictionary>>(Dictionary()))
      .autoreleased();
}
id dictionaryInit(id self, SEL) {
  setBox(self, std::make_unique<ValueBox<Dictionary>>(Dictionary()));
  return self;
}
void setMember(Dictionary& dictionary, id object, id key) {
  auto text = stringFrom(key);
  if (!text) {
    logError("NSDictionary keys are texts: a key of the class " + className(key) + " was left out");
    return;
  }
  if (!object) {
    logError("NSDictionary: no object for the key \"" + *text + "\"; the key was left out");
    return;
  }
  dictionary.set(std::move(*text), valueFrom(object));
}
id dictionaryWithObjects(id cls, SEL, const id* objects, const id* keys, unsigned long count) {
  Dictionary dictionary;
  dictionary.reserve(count);
  for (unsigned long i = 0; i < count; ++i) setMember(dictionary, objects[i], keys[i]);
  return makeInstance(reinterpret_cast<Class>(cls),
                      std::make_unique<ValueBox<Dictionary>>(std::move(dictionary)))
      .autoreleased();
}
id dictionaryObjectForKey(id self, SEL, id key) {
  const Dictionary* dictionary = dictionaryOf(self);
  auto text = stringFrom(key);
  if (!dictionary || !text) return nil;
  const Value* member = dictionary->find(*text);
  return member ? makeObject(*member).autoreleased() : nil;
}
unsigned long dictionaryCount(id self, SEL) {
  const Dictionary* dictionary = dictionaryOf(self);
  return dictionary ? dictionary->size() : 0;
}
id dictionaryAllKeys(id self, SEL) {
  Array keys;
  if (const Dictionary* dictionary = dictionaryOf(self)) {
    for (const auto& [key, value] : *dictionary) keys.emplace_back(key);
  }
  return makeArray(std::move(keys)).autoreleased();
}
id dictionaryDescription(id self, SEL) {
  const Dictionary* dictionary = dictionaryOf(self);
  return makeString(dictionary ? description(*dictionary) : "[:]").autoreleased();
}
void dictionarySetObject(id self, SEL, id object, id key) {
  if (Dictionary* dictionary = dictionaryOf(self)) setMember(*dictionary, object, key);
}
void dictionaryRemoveObject(id self, SEL, id key) {
  Dictionary* dictionary = dictionaryOf(self);
  auto text = stringFrom(key);
  if (dictionary && text) dictionary->erase(*text);
}

// NSArray
const Array* arrayOf(id self) { return valueOf<Array>(self, gArray); }
id arrayWithObjects(id cls, SEL, const id* objects, unsigned long count) {
  Array array;
  array.reserve(count);
  for (unsigned long i = 0; i < count; ++i) array.push_back(valueFrom(objects[i]));
  return makeInstance(reinterpret_cast<Class>(cls),
                      std::make_unique<ValueBox<Array>>(std::move(array)))
      .autoreleased();
}
id arrayEmpty(id cls, SEL) { return arrayWithObjects(cls, nullptr, nullptr, 0); }
unsigned long arrayCount(id self, SEL) {
  const Array* array = arrayOf(self);
  return array ? array->size() : 0;
}
id arrayObjectAtIndex(id self, SEL, unsigned long index) {
  const Array* array = arrayOf(self);
  if (!array || index >= array->size()) {
    logError("-[NSArray objectAtIndex:]: index " + std::to_string(index) + " beyond the " +
             std::to_string(array ? array->size() : 0) + " objects; nil returned");
    return nil;
  }
  return makeObject((*array)[index]).autoreleased();
}
id arrayDescription(id self, SEL) {
  const Array* array = arrayOf(self);
  return makeString(description(Value(array ? *array : Array()))).autoreleased();
}

// NSData
const Data* dataOf(id self) { return valueOf<Data>(self, gData); }
id dataWithBytes(id cls, SEL, const void* bytes, unsigned long length) {
  if (!bytes && length > 0) {
    logError("+[NSData dataWithBytes:length:]: no bytes for a length of " + std::to_string(length));
    return nil;
  }
  const auto* begin = static_cast<const std::uint8_t*>(bytes);
  return makeInstance(reinterpret_cast<Class>(cls),
                      std::make_unique<ValueBox<Data>>(Data(begin, begin + length)))
      .autoreleased();
}
id dataEmpty(id cls, SEL) { return dataWithBytes(cls, nullptr, nullptr, 0); }
const void* dataBytes(id self, SEL) {
  const Data* data = dataOf(self);
  return data && !data->empty() ? data->data() : nullptr;
}
unsigned long dataLength(id self, SEL) {
  const Data* data = dataOf(self);
  return data ? data->size() : 0;
}
id dataDescription(id self, SEL) {
  const Data* data = dataOf(self);
  return makeString(description(Value(data ? *data : Data()))).autoreleased();
}

// NSURL
id urlWithString(id cls, SEL, id text) {
  auto string = stringFrom(text);
  if (!string) return nil;
  auto url = URL::string(*string);
  if (!url) return nil;
  return makeInstance(reinterpret_cast<Class>(cls),
                      std::make_unique<ValueBox<URL>>(std::move(*url)))
      .autoreleased();
}
id urlAbsoluteString(id self, SEL) {
  const URL* url = valueOf<URL>(self, gURL);
  return url ? makeString(url->absoluteString()).autoreleased() : nil;
}

// NSDate
id dateWithTimeIntervalSince1970(id cls, SEL, double seconds) {
  return makeInstance(reinterpret_cast<Class>(cls), std::make_unique<ValueBox<Date>>(Date{seconds}))
      .autoreleased();
}
id dateWithTimeIntervalSinceNow(id cls, SEL, double seconds) {
  return dateWithTimeIntervalSince1970(cls, nullptr, Clock::now() + seconds);
}
double dateTimeIntervalSince1970(id self, SEL) {
  const Date* date = valueOf<Date>(self, gDate);
  return date ? date->secondsSince1970 : 0;
}
id dateDescription(id self, SEL) {
  const Date* date = valueOf<Date>(self, gDate);
  return makeString(description(Value(date ? *date : Date{}))).autoreleased();
}

// NSError
const Error* errorOf(id self) { return valueOf<Error>(self, gError); }
id errorWithDomain(id cls, SEL, id domain, long code, id userInfo) {
  auto text = stringFrom(domain);
  if (!text) {
    logError("+[NSError errorWithDomain:code:userInfo:]: the domain must be a text, not " +
             className(domain));
    return nil;
  }
  Error error{std::move(*text), code, dictionaryFrom(userInfo).value_or(Dictionary())};
  return makeInstance(reinterpret_cast<Class>(cls),
                      std::make_unique<ValueBox<Error>>(std::move(error)))
      .autoreleased();
}
id errorDomain(id self, SEL) {
  const Error* error = errorOf(self);
  return error ? makeString(error->domain).autoreleased() : nil;
}
long errorCode(id self, SEL) {
  const Error* error = errorOf(self);
  return error ? error->code : 0;
}
id errorUserInfo(id self, SEL) {
  const Error* error = errorOf(self);
  return error ? makeDictionary(error->userInfo).autoreleased() : nil;
}
id errorLocalizedDescription(id self, SEL) {
  const Error* error = errorOf(self);
  return error ? makeString(error->localizedDescription()).autoreleased() : nil;
}
id errorDescription(id self, SEL) {
  const Error* error = errorOf(self);
  return makeString(error ? error->description() : "").autoreleased();
}

// NSRunLoop: the main thread's run loop pumps the main queue, so completions the platform hands to
// the main queue reach an Objective-C program.
id mainRunLoop(id cls, SEL) {
  static id loop = makeInstance(reinterpret_cast<Class>(cls), nullptr).take();
  return loop;
}
void runUntilDate(id, SEL, id date) {
  const double seconds = dateFrom(date).value_or(Date{}).secondsSince1970 - Clock::now();
  if (!(seconds > 0)) {
    RunLoop::drainMain();
    return;
  }
  const double milliseconds = std::min(seconds * 1000, 86400e3);
  RunLoop::runMainUntil([] { return false; },
                        std::chrono::milliseconds(static_cast<long long>(milliseconds)));
}

template <typename T>
StrongRef make(Class cls, T value) {
  return makeInstance(cls, std::make_unique<ValueBox<T>>(std::move(value)));
}

}  // namespace

bool isConstantString(id object) {
  return gConstantString != Nil && object_getClass(object) == gConstantString;
}

Class NSStringClass() { return gString; }
Class NSNumberClass() { return gNumber; }
Class NSDictionaryClass() { return gDictionary; }
Class NSMutableDictionaryClass() { return gMutableDictionary; }
Class NSArrayClass() { return gArray; }
Class NSDataClass() { return gData; }
Class NSURLClass() { return gURL; }
Class NSDateClass() { return gDate; }
Class NSErrorClass() { return gError; }

StrongRef makeString(std::string text) { return make(gString, std::move(text)); }

StrongRef makeNumber(const Value& number) {
  if (!number.isBool() && !number.isNumber()) return {};
  return make(gNumber, number);
}

StrongRef makeDictionary(Dictionary dictionary, bool isMutable) {
  return make(isMutable ? gMutableDictionary : gDictionary, std::move(dictionary));
}
StrongRef makeArray(Array array) { return make(gArray, std::move(array)); }
StrongRef makeData(Data data) { return make(gData, std::move(data)); }
StrongRef makeURL(URL url) { return make(gURL, std::move(url)); }
StrongRef makeDate(Date date) { return make(gDate, date); }
StrongRef makeError(Error error) { return make(gError, std::move(error)); }

StrongRef makeObject(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
      return {};
    case Value::Kind::Bool:
    case Value::Kind::Integer:
    case Value::Kind::Unsigned:
    case Value::Kind::Double:
      return makeNumber(value);
    case Value::Kind::String:
      return makeString(*value.asString());
    case Value::Kind::Data:
      return makeData(*value.asData());
    case Value::Kind::Date:
      return makeDate(*value.asDate());
    case Value::Kind::Array:
      return makeArray(*value.asArray());
    case Value::Kind::Dictionary:
      return makeDictionary(*value.asDictionary());
    case Value::Kind::Object:
      if (id object = objectInValue(value)) return StrongRef::retained(object);
      if (const Error* error = errorFromValue(value)) return makeError(*error);
      if (const URL* url = urlFromValue(value)) return makeURL(*url);
      return {};
  }
  return {};
}

std::optional<std::string> stringFrom(id object) {
  if (!object) return std::nullopt;
  if (isConstantString(object)) {
    auto* literal = reinterpret_cast<ConstantString*>(object);
    return std::string(literal->text, literal->length);
  }
  if (const auto* text = textOf(object)) return *text;
  return std::nullopt;
}

std::optional<Value> numberFrom(id object) {
  if (const Value* number = numberOf(object)) return *number;
  return std::nullopt;
}

std::optional<Dictionary> dictionaryFrom(id object) {
  if (const Dictionary* dictionary = dictionaryOf(object)) return *dictionary;
  return std::nullopt;
}

std::optional<Array> arrayFrom(id object) {
  if (const Array* array = arrayOf(object)) return *array;
  return std::nullopt;
}

std::optional<Data> dataFrom(id object) {
  if (const Data* data = dataOf(object)) return *data;
  return std::nullopt;
}

std::optional<URL> urlFrom(id object) {
  if (const URL* url = valueOf<URL>(object, gURL)) return *url;
  return std::nullopt;
}

std::optional<Date> dateFrom(id object) {
  if (const Date* date = valueOf<Date>(object, gDate)) return *date;
  return std::nullopt;
}

std::optional<Error> errorFrom(id object) {
  if (const Error* error = errorOf(object)) return *error;
  return std::nullopt;
}

Value valueFrom(id object) {
  if (!object) return Value();
  if (auto text = stringFrom(object)) return Value(std::move(*text));
  if (const Value* number = numberOf(object)) return *number;
  if (const Dictionary* dictionary = dictionaryOf(object)) return Value(*dictionary);
  if (const Array* array = arrayOf(object)) return Value(*array);
  if (const Data* data = dataOf(object)) return Value(*data);
  if (const Date* date = valueOf<Date>(object, gDate)) return Value(*date);
  if (const URL* url = valueOf<URL>(object, gURL)) return urlValue(*url);
  if (const Error* error = errorOf(object)) return errorValue(*error);
  static SEL descriptionSelector = selector("description");
  std::string text;
  {
    AutoreleasePool pool;
    text = stringFrom(send<id>(object, descriptionSelector)).value_or("");
  }
  return Value(Object{std::shared_ptr<const void>(retain(object), ObjectReleaser{}),
                      className(object), std::move(text)});
}

id objectInValue(const Value& value) {
  const Object* object = value.asObject();
  if (!object || !object->pointer || !std::get_deleter<ObjectReleaser>(object->pointer)) return nil;
  return static_cast<id>(const_cast<void*>(object->pointer.get()));
}

Value urlValue(const URL& url) {
  return Value(Object{std::make_shared<const URL>(url), "URL", url.absoluteString()});
}

const URL* urlFromValue(const Value& value) {
  const Object* object = value.asObject();
  if (!object || object->typeName != "URL" || !object->pointer) return nullptr;
  return static_cast<const URL*>(object->pointer.get());
}

void registerFoundationClasses() {
  gString = registerClass({"NSString",
                           "NSObject",
                           {
                               method("init", &stringInit),
                               method("initWithUTF8String:", &stringInitWithUTF8String),
                               method("UTF8String", &stringUTF8String),
                               method("length", &stringLength),
                               method("isEqualToString:", &stringIsEqualToString),
                               method("description", &selfDescription),
                           },
                           {method("stringWithUTF8String:", &stringWithUTF8String)}});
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
  gNumber = registerClass({"NSNumber",
                           "NSObject",
                           {
                               method("boolValue", &numberBoolValue),
                               method("intValue", &numberIntValue),
                               method("integerValue", &numberIntegerValue),
                               method("longLongValue", &numberLongLongValue),
                               method("doubleValue", &numberDoubleValue),
                               method("description", &numberDescription),
                           },
                           {
                               method("numberWithBool:", &numberWithBool),
                               method("numberWithInt:", &numberWithInt),
                               method("numberWithInteger:", &numberWithInteger),
                               method("numberWithLongLong:", &numberWithLongLong),
                               method("numberWithDouble:", &numberWithDouble),
                           }});
  gDictionary =
      registerClass({"NSDictionary",
                     "NSObject",
                     {
                         method("init", &dictionaryInit),
                         method("objectForKey:", &dictionaryObjectForKey),
                         method("count", &dictionaryCount),
                         method("allKeys", &dictionaryAllKeys),
                         method("description", &dictionaryDescription),
                     },
                     {
                         method("dictionary", &dictionaryEmpty),
                         method("dictionaryWithObjects:forKeys:count:", &dictionaryWithObjects),
                     }});
  gMutableDictionary = registerClass({"NSMutableDictionary",
                                      "NSDictionary",
                                      {
                                          method("setObject:forKey:", &dictionarySetObject),
                                          method("removeObjectForKey:", &dictionaryRemoveObject),
                                      }});
  gArray = registerClass({"NSArray",
                          "NSObject",
                          {
                              method("count", &arrayCount),
                              method("objectAtIndex:", &arrayObjectAtIndex),
                              method("description", &arrayDescription),
                          },
                          {
                              method("array", &arrayEmpty),
                              method("arrayWithObjects:count:", &arrayWithObjects),
                          }});
  gData = registerClass({"NSData",
                         "NSObject",
                         {
                             method("bytes", &dataBytes),
                             method("length", &dataLength),
                             method("description", &dataDescription),
                         },
                         {
                             method("data", &dataEmpty),
                             method("dataWithBytes:length:", &dataWithBytes),
                         }});
  gURL = registerClass({"NSURL",
                        "NSObject",
                        {
                            method("absoluteString", &urlAbsoluteString),
                            method("description", &urlAbsoluteString),
                        },
                        {method("URLWithString:", &urlWithString)}});
  gDate =
      registerClass({"NSDate",
                     "NSObject",
                     {
                         method("timeIntervalSince1970", &dateTimeIntervalSince1970),
                         method("description", &dateDescription),
                     },
                     {
                         method("dateWithTimeIntervalSince1970:", &dateWithTimeIntervalSince1970),
                         method("dateWithTimeIntervalSinceNow:", &dateWithTimeIntervalSinceNow),
                     }});
  gError = registerClass({"NSError",
                          "NSObject",
                          {
                              method("domain", &errorDomain),
                              method("code", &errorCode),
                              method("userInfo", &errorUserInfo),
                              method("localizedDescription", &errorLocalizedDescription),
                              method("description", &errorDescription),
                          },
                          {method("errorWithDomain:code:userInfo:", &errorWithDomain)}});
  registerClass({"NSRunLoop",
                 "NSObject",
                 {method("runUntilDate:", &runUntilDate)},
                 {method("mainRunLoop", &mainRunLoop)}});
}

}  // namespace platform::objc

extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_NSString = 0;
extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_NSConstantString =
    0;
extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_NSNumber = 0;
extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_NSDictionary = 0;
extern "C"
    [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_NSMutableDictionary = 0;
extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_NSArray = 0;
extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_NSData = 0;
extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_NSURL = 0;
extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_NSDate = 0;
extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_NSError = 0;
extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_NSRunLoop = 0;
