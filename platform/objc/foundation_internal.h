// What the bridged value classes' files share; not for other users.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/objc/box.h"
#include "platform/objc/foundation.h"
#include "platform/objc/runtime.h"

namespace platform::objc {

// A string literal as the compiler lays it out (the class named by -fconstant-string-class).
struct ConstantString {
  Class isa;
  const char* text;
  unsigned int length;
};

// Logs a misuse of a bridged class (the category "foundation" of the subsystem "platform.objc").
void logFoundationError(const std::string& message);

// A new instance of `cls` holding `value` (+1).
template <typename T>
StrongRef make(Class cls, T value) {
  return makeInstance(cls, std::make_unique<ValueBox<T>>(std::move(value)));
}

// A new instance (+1) of the class object `cls` (a class method's receiver) holding `value`.
template <typename T>
id madeInstance(id cls, T value) {
  return makeInstance(reinterpret_cast<Class>(cls), std::make_unique<ValueBox<T>>(std::move(value)))
      .take();
}

// The box of a mutable instance (of `mutableClass`), counting its changes for fast enumeration;
// nullptr for another class.
template <typename T>
ValueBox<T>* mutableBoxOf(id object, Class mutableClass) {
  if (!isKindOf(object, mutableClass)) return nullptr;
  return static_cast<ValueBox<T>*>(boxOf(object));
}

// Hashes of bytes and of numbers that agree with the classes' equality (numbers equal by value
// hash alike whatever their kind).
unsigned long hashBytes(std::string_view bytes);
unsigned long hashNumber(const Value& number);

// Registration of each family, in dependency order (registerFoundationClasses calls them).
void registerStringClasses();
void registerNumberClass();
void registerCollectionClasses();

}  // namespace platform::objc
