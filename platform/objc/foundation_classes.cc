// NSData and NSMutableData, NSURL, NSDate, NSError and NSRunLoop, the conversions between the
// bridged classes and the platform's values, and the registration of the value classes.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/description.h"
#include "platform/foundation/environment.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation_internal.h"
#include "platform/objc/runtime_internal.h"
#include "platform/oslog/os_log.h"

namespace platform::objc {

namespace {

// Each holds Nil until registerFoundationClasses sets it. NSRunLoop's class is not kept here;
// mainRunLoop uses the class it receives.
Class gData = Nil, gMutableData = Nil, gURL = Nil, gDate = Nil, gError = Nil;

// The deleter of opaque values that hold an object: recognised to give the object back.
struct ObjectReleaser {
  // Runs when the last copy of the opaque value's shared pointer goes away, which drops the retain
  // valueFrom took. objectInValue recognises object-holding values by this deleter type.
  void operator()(const void* object) const { release(static_cast<id>(const_cast<void*>(object))); }
};

// NSData
const Data* dataOf(id self) { return valueOf<Data>(self, gData); }
id dataWithBytes(id cls, SEL, const void* bytes, unsigned long length) {
  // Null bytes with a positive length log and return nil. Null bytes with length 0 make an empty
  // data, which is how dataEmpty works.
  if (!bytes && length > 0) {
    logFoundationError("+[NSData dataWithBytes:length:]: no bytes for a length of " +
                       std::to_string(length));
    return nil;
  }
  const auto* begin = static_cast<const std::uint8_t*>(bytes);
  // Copies `length` bytes into the instance's value.
  return autorelease(madeInstance(cls, Data(begin, begin + length)));
}
id dataEmpty(id cls, SEL) { return dataWithBytes(cls, nullptr, nullptr, 0); }
id dataInit(id self, SEL) {
  // Replaces the instance's box with empty bytes.
  setBox(self, std::make_unique<ValueBox<Data>>(Data()));
  return self;
}
std::string_view bytesOf(const Data* data) {
  // Gives an empty view when there is no data, so a receiver without data hashes like empty bytes.
  return data ? std::string_view(reinterpret_cast<const char*>(data->data()), data->size())
              : std::string_view();
}
BOOL dataIsEqual(id self, SEL, id other) {
  const Data* mine = dataOf(self);
  const Data* theirs = dataOf(other);
  // YES only when both are NSData with the same bytes.
  return mine && theirs && *mine == *theirs ? YES : NO;
}
unsigned long dataHash(id self, SEL) { return hashBytes(bytesOf(dataOf(self))); }
id dataCopy(id self, SEL, void*) {
  // Same copy rule as the collections: immutable data is retained, while mutable data is
  // snapshotted into a new NSData.
  if (!isKindOf(self, gMutableData)) return retain(self);
  return make(gData, dataFrom(self).value_or(Data())).take();
}
id dataMutableCopy(id self, SEL, void*) {
  return make(gMutableData, dataFrom(self).value_or(Data())).take();
}

// NSMutableData (one thread at a time).
void mutableAppendBytes(id self, SEL, const void* bytes, unsigned long length) {
  auto* box = mutableBoxOf<Data>(self, gMutableData);
  // Does nothing unless the receiver holds mutable data.
  if (!box) return;
  if (!bytes && length > 0) {
    logFoundationError("-[NSMutableData appendBytes:length:]: no bytes for a length of " +
                       std::to_string(length) + "; nothing was appended");
    return;
  }
  const auto* begin = static_cast<const std::uint8_t*>(bytes);
  // Copies the bytes onto the end and counts one change.
  box->value.insert(box->value.end(), begin, begin + length);
  ++box->mutations;
}
void mutableAppendData(id self, SEL, id other) {
  // The argument is copied out first, so appending an object to itself reads from that copy, not
  // from the buffer that grows.
  auto appended = dataFrom(other);
  if (!appended) {
    logFoundationError("-[NSMutableData appendData:] takes an NSData, not " + className(other) +
                       "; nothing was appended");
    return;
  }
  mutableAppendBytes(self, nullptr, appended->data(), appended->size());
}
// Cuts the bytes, or adds zero bytes up to `length`.
void mutableSetLength(id self, SEL, unsigned long length) {
  if (auto* box = mutableBoxOf<Data>(self, gMutableData)) {
    // The count rises even when the length stays the same.
    box->value.resize(length);
    ++box->mutations;
  }
}
void* mutableBytes(id self, SEL) {
  auto* box = mutableBoxOf<Data>(self, gMutableData);
  // Gives null for empty bytes. A non-null pointer stays valid only until a change that resizes
  // the bytes.
  return box && !box->value.empty() ? box->value.data() : nullptr;
}
const void* dataBytes(id self, SEL) {
  const Data* data = dataOf(self);
  // Gives null both for empty data and for a receiver that is no data.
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
  // Gives nil for an argument that is no text or a text URL::string refuses.
  if (!string) return nil;
  auto url = URL::string(*string);
  if (!url) return nil;
  return autorelease(madeInstance(cls, std::move(*url)));
}
id urlAbsoluteString(id self, SEL) {
  const URL* url = valueOf<URL>(self, gURL);
  return url ? makeString(url->absoluteString()).autoreleased() : nil;
}
BOOL urlIsEqual(id self, SEL, id other) {
  const URL* mine = valueOf<URL>(self, gURL);
  const URL* theirs = valueOf<URL>(other, gURL);
  // Two URLs are equal when their absolute strings are equal, and the hash below uses the same
  // text, so the two agree.
  return mine && theirs && mine->absoluteString() == theirs->absoluteString() ? YES : NO;
}
unsigned long urlHash(id self, SEL) {
  const URL* url = valueOf<URL>(self, gURL);
  return url ? hashBytes(url->absoluteString()) : 0;
}

// NSDate
id dateWithTimeIntervalSince1970(id cls, SEL, double seconds) {
  // The instance is made of the receiving class with the given seconds since 1970.
  return autorelease(madeInstance(cls, Date{seconds}));
}
id dateWithTimeIntervalSinceNow(id cls, SEL, double seconds) {
  // Clock::now() is taken as seconds since 1970. Example: a now of 1000 and an interval of 60 give
  // a date at 1060.
  return dateWithTimeIntervalSince1970(cls, nullptr, Clock::now() + seconds);
}
double dateTimeIntervalSince1970(id self, SEL) {
  const Date* date = valueOf<Date>(self, gDate);
  // Gives 0 for a receiver that is no date.
  return date ? date->secondsSince1970 : 0;
}
id dateDescription(id self, SEL) {
  const Date* date = valueOf<Date>(self, gDate);
  return makeString(description(Value(date ? *date : Date{}))).autoreleased();
}
BOOL dateIsEqual(id self, SEL, id other) {
  const Date* mine = valueOf<Date>(self, gDate);
  const Date* theirs = valueOf<Date>(other, gDate);
  return mine && theirs && *mine == *theirs ? YES : NO;
}
unsigned long dateHash(id self, SEL) {
  const Date* date = valueOf<Date>(self, gDate);
  // Hashes the seconds as a number, so equal dates hash equal.
  return date ? hashNumber(Value(date->secondsSince1970)) : 0;
}
// Immutable values are their own copies.
id selfCopy(id self, SEL, void*) { return retain(self); }

// NSError
const Error* errorOf(id self) { return valueOf<Error>(self, gError); }
id errorWithDomain(id cls, SEL, id domain, long code, id userInfo) {
  auto text = stringFrom(domain);
  if (!text) {
    logFoundationError(
        "+[NSError errorWithDomain:code:userInfo:]: the domain must be a text, not " +
        className(domain));
    return nil;
  }
  // A userInfo that is nil or no dictionary becomes an empty dictionary instead of failing the
  // call.
  Error error{std::move(*text), code, dictionaryFrom(userInfo).value_or(Dictionary())};
  return autorelease(madeInstance(cls, std::move(error)));
}
id errorDomain(id self, SEL) {
  const Error* error = errorOf(self);
  return error ? makeString(error->domain).autoreleased() : nil;
}
long errorCode(id self, SEL) {
  const Error* error = errorOf(self);
  // Gives 0 for a receiver that is no error.
  return error ? error->code : 0;
}
id errorUserInfo(id self, SEL) {
  const Error* error = errorOf(self);
  // Each call makes a new immutable dictionary from the stored userInfo.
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
  // A function-local static is initialised once, on the first call, so every call returns this
  // same instance. Its class is the `cls` of that first call, and it is kept for the whole
  // process.
  static id loop = [cls] {
    id made = makeInstance(reinterpret_cast<Class>(cls), nullptr).take();
    keepForProcess(made);
    return made;
  }();
  return loop;
}
void runUntilDate(id, SEL, id date) {
  // The seconds left until `date`. An argument that is no date reads as Date{}.
  const double seconds = dateFrom(date).value_or(Date{}).secondsSince1970 - Clock::now();
  // A date that is now or past, and a NaN, fall here: the main queue is drained once, without
  // waiting.
  if (!(seconds > 0)) {
    RunLoop::drainMain();
    return;
  }
  // The wait is capped at one day (86400e3 ms). Example: a date 2.5 s ahead gives 2500 ms.
  const double milliseconds = std::min(seconds * 1000, 86400e3);
  // The predicate never becomes true, so the loop runs the whole interval.
  RunLoop::runMainUntil([] { return false; },
                        std::chrono::milliseconds(static_cast<long long>(milliseconds)));
}

}  // namespace

void logFoundationError(const std::string& message) {
  // Logs through OSLog at the error type, under the "platform.objc" subsystem and "foundation"
  // category.
  OSLog("platform.objc", "foundation").log(OSLogType::error, message);
}

Class NSDataClass() { return gData; }
Class NSMutableDataClass() { return gMutableData; }
Class NSURLClass() { return gURL; }
Class NSDateClass() { return gDate; }
Class NSErrorClass() { return gError; }

// Each make function copies or moves the value into a new instance of the matching class. The
// caller owns the result.
StrongRef makeData(Data data) { return make(gData, std::move(data)); }
StrongRef makeURL(URL url) { return make(gURL, std::move(url)); }
StrongRef makeDate(Date date) { return make(gDate, date); }
StrongRef makeError(Error error) { return make(gError, std::move(error)); }

StrongRef makeObject(const Value& value) {
  // Scalars all become NSNumber, and each container kind becomes its own bridged class.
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
      // An opaque value made by valueFrom gives back the very object it holds, retained for the
      // caller. Error and URL opaque values become new NSError and NSURL instances.
      if (id object = objectInValue(value)) return StrongRef::retained(object);
      if (const Error* error = errorFromValue(value)) return makeError(*error);
      if (const URL* url = urlFromValue(value)) return makeURL(*url);
      // Any other opaque value has no object and gives nil.
      return {};
  }
  return {};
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
  // Classes are tried in turn and the first match wins. Only an object that matches none of them
  // becomes an opaque value.
  if (!object) return Value();
  if (auto text = stringFrom(object)) return Value(std::move(*text));
  if (auto number = numberFrom(object)) return std::move(*number);
  if (auto dictionary = dictionaryFrom(object)) return Value(std::move(*dictionary));
  if (auto array = arrayFrom(object)) return Value(std::move(*array));
  if (const Data* data = dataOf(object)) return Value(*data);
  if (const Date* date = valueOf<Date>(object, gDate)) return Value(*date);
  if (const URL* url = valueOf<URL>(object, gURL)) return urlValue(*url);
  if (const Error* error = errorOf(object)) return errorValue(*error);
  // The selector is registered once, on the first call that reaches this point.
  static SEL descriptionSelector = selector("description");
  std::string text;
  {
    // The pool releases the autoreleased description before the value is built.
    AutoreleasePool pool;
    text = stringFrom(send<id>(object, descriptionSelector)).value_or("");
  }
  // The retain is owned by the shared pointer and dropped by ObjectReleaser. The class name and
  // description text travel beside it.
  return Value(Object{std::shared_ptr<const void>(retain(object), ObjectReleaser{}),
                      className(object), std::move(text)});
}

id objectInValue(const Value& value) {
  const Object* object = value.asObject();
  // Only values whose pointer carries an ObjectReleaser hold an object. URL values from urlValue
  // use the default deleter, so they give nil here.
  if (!object || !object->pointer || !std::get_deleter<ObjectReleaser>(object->pointer)) return nil;
  return static_cast<id>(const_cast<void*>(object->pointer.get()));
}

Value urlValue(const URL& url) {
  // The type name "URL" is what urlFromValue checks to recognise the value.
  return Value(Object{std::make_shared<const URL>(url), "URL", url.absoluteString()});
}

const URL* urlFromValue(const Value& value) {
  const Object* object = value.asObject();
  // Gives null for non-object values and for object values of another type name.
  if (!object || object->typeName != "URL" || !object->pointer) return nullptr;
  return static_cast<const URL*>(object->pointer.get());
}

ORVANTA_OBJC_CLASS_SYMBOL(NSData);
ORVANTA_OBJC_CLASS_SYMBOL(NSMutableData);
ORVANTA_OBJC_CLASS_SYMBOL(NSURL);
ORVANTA_OBJC_CLASS_SYMBOL(NSDate);
ORVANTA_OBJC_CLASS_SYMBOL(NSError);
ORVANTA_OBJC_CLASS_SYMBOL(NSRunLoop);

void registerFoundationClasses() {
  // Strings, numbers and collections are registered first. After that, each mutable subclass
  // follows its superclass, because registerClass requires the superclass to be registered
  // already.
  registerStringClasses();
  registerNumberClass();
  registerCollectionClasses();
  gData = registerClass({"NSData",
                         "NSObject",
                         {
                             method("init", &dataInit),
                             method("bytes", &dataBytes),
                             method("length", &dataLength),
                             method("isEqual:", &dataIsEqual),
                             method("isEqualToData:", &dataIsEqual),
                             method("hash", &dataHash),
                             method("copyWithZone:", &dataCopy),
                             method("mutableCopyWithZone:", &dataMutableCopy),
                             method("description", &dataDescription),
                         },
                         {
                             method("data", &dataEmpty),
                             method("dataWithBytes:length:", &dataWithBytes),
                         }});
  gMutableData = registerClass({"NSMutableData",
                                "NSData",
                                {
                                    method("appendBytes:length:", &mutableAppendBytes),
                                    method("appendData:", &mutableAppendData),
                                    method("setLength:", &mutableSetLength),
                                    method("mutableBytes", &mutableBytes),
                                }});
  gURL = registerClass({"NSURL",
                        "NSObject",
                        {
                            method("absoluteString", &urlAbsoluteString),
                            method("description", &urlAbsoluteString),
                            method("isEqual:", &urlIsEqual),
                            method("hash", &urlHash),
                            method("copyWithZone:", &selfCopy),
                        },
                        {method("URLWithString:", &urlWithString)}});
  gDate =
      registerClass({"NSDate",
                     "NSObject",
                     {
                         method("timeIntervalSince1970", &dateTimeIntervalSince1970),
                         method("description", &dateDescription),
                         method("isEqual:", &dateIsEqual),
                         method("isEqualToDate:", &dateIsEqual),
                         method("hash", &dateHash),
                         method("copyWithZone:", &selfCopy),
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
                              method("copyWithZone:", &selfCopy),
                          },
                          {method("errorWithDomain:code:userInfo:", &errorWithDomain)}});
  // The returned class is not kept, because mainRunLoop works from the class it is sent to.
  registerClass({"NSRunLoop",
                 "NSObject",
                 {method("runUntilDate:", &runUntilDate)},
                 {method("mainRunLoop", &mainRunLoop)}});
}

}  // namespace platform::objc
