// The bridged value classes (NSString, NSNumber, NSDictionary, NSArray and NSData with their
// mutable subclasses, NSURL, NSDate, NSError; and NSRunLoop, whose main loop pumps the main queue
// for Objective-C programs) and their conversions to and from the platform's C++ values. They
// answer what every Objective-C program sends: value equality and hashes (isEqual:, hash),
// copies (copy of an immutable instance is the instance itself, mutableCopy a new mutable one),
// subscripting and fast enumeration of arrays and dictionaries (over the keys).
//
// An instance keeps its C++ value: making one copies (or moves) the value in, reading it copies it
// out, so a dictionary crosses the boundary as one object, and its members become objects only
// when read (-objectForKey:). Dictionary keys are texts, as the platform's dictionaries have them:
// a key of another class is left out (and logged). A member that is no value (an object of the
// app, a kit object) is kept in the dictionary as an opaque value that holds a retain on it, and
// comes back as that same object. A null member reads as nil. Immutable instances may be shared
// between threads; a mutable instance is used from one thread at a time.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/objc/runtime.h"

namespace platform::objc {

// The classes (registered when the library loads).
Class NSStringClass();
Class NSMutableStringClass();
Class NSNumberClass();
Class NSDictionaryClass();
Class NSMutableDictionaryClass();
Class NSArrayClass();
Class NSMutableArrayClass();
Class NSDataClass();
Class NSMutableDataClass();
Class NSURLClass();
Class NSDateClass();
Class NSErrorClass();

// New instances (owned by the caller).
StrongRef makeString(std::string text);
// A number keeping the value's kind: bool, integer or double (an unsigned integer beyond the
// signed range stays unsigned). Nothing for other values.
StrongRef makeNumber(const Value& number);
StrongRef makeDictionary(Dictionary dictionary, bool isMutable = false);
StrongRef makeArray(Array array);
StrongRef makeData(Data data);
StrongRef makeURL(URL url);
StrongRef makeDate(Date date);
StrongRef makeError(Error error);
// The object for any value: the matching bridged class, the object an opaque value holds, nil
// for null (and for opaque values of other kinds).
StrongRef makeObject(const Value& value);

// The C++ value of an instance, or nothing when `object` is nil or of another class (the caller
// treats that as a value of the wrong type).
std::optional<std::string> stringFrom(id object);
std::optional<Value> numberFrom(id object);
std::optional<Dictionary> dictionaryFrom(id object);
std::optional<Array> arrayFrom(id object);
std::optional<Data> dataFrom(id object);
std::optional<URL> urlFrom(id object);
std::optional<Date> dateFrom(id object);
std::optional<Error> errorFrom(id object);
// Any object as a value: a bridged one by its value, any other one as an opaque value holding a
// retain on it; null for nil.
Value valueFrom(id object);

// The object an opaque value made by valueFrom() holds (not retained), or nil.
id objectInValue(const Value& value);
// A URL as the platform's opaque value ("URL"), and back.
Value urlValue(const URL& url);
const URL* urlFromValue(const Value& value);

}  // namespace platform::objc
