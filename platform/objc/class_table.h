// Registering C++ classes with the object runtime: one table per class.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "platform/objc/runtime.h"

namespace platform::objc {

// A block argument or result, as methods take and return it (type encoding "@?").
struct BlockLiteral;
using BlockPointer = BlockLiteral*;

// The runtime's type encoding of one C++ type that crosses the boundary.
template <typename T>
struct TypeEncoding;
template <>
struct TypeEncoding<void> {
  static constexpr const char* value = "v";
};
template <>
struct TypeEncoding<id> {
  static constexpr const char* value = "@";
};
template <>
struct TypeEncoding<Class> {
  static constexpr const char* value = "#";
};
template <>
struct TypeEncoding<SEL> {
  static constexpr const char* value = ":";
};
template <>
struct TypeEncoding<BOOL> {
  static constexpr const char* value = "C";
};
template <>
struct TypeEncoding<long> {  // NSInteger
  static constexpr const char* value = "q";
};
template <>
struct TypeEncoding<unsigned long> {  // NSUInteger
  static constexpr const char* value = "Q";
};
template <>
struct TypeEncoding<int> {
  static constexpr const char* value = "i";
};
template <>
struct TypeEncoding<const char*> {
  static constexpr const char* value = "r*";
};
template <>
struct TypeEncoding<const void*> {
  static constexpr const char* value = "r^v";
};
template <>
struct TypeEncoding<const id*> {
  static constexpr const char* value = "r^@";
};
template <>
struct TypeEncoding<long long> {
  static constexpr const char* value = "q";
};
template <>
struct TypeEncoding<double> {
  static constexpr const char* value = "d";
};
template <>
struct TypeEncoding<BlockPointer> {
  static constexpr const char* value = "@?";
};

// One method: its selector name, its implementation and its type encoding.
struct MethodEntry {
  const char* name;
  IMP implementation;
  std::string types;
};

// A method from a function of the method's own signature: R f(id self, SEL _cmd, A...); the type
// encoding is derived from that signature (e.g. "v@:@q" for void f(id, SEL, id, long)).
template <typename R, typename... A>
MethodEntry method(const char* name, R (*implementation)(id, SEL, A...)) {
  std::string types = TypeEncoding<R>::value;
  types += "@:";
  ((types += TypeEncoding<A>::value), ...);
  // Through void(*)(): the runtime calls it with its own signature again.
  return {name, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(implementation)),
          std::move(types)};
}

// The setter's selector name of a property ("contentId" -> "setContentId:"), kept for the
// process.
const char* setterName(const char* property);

// A property: its getter under `name` and, when given, its setter "set<Name>:".
template <typename R, typename V>
std::vector<MethodEntry> property(const char* name, R (*getter)(id, SEL),
                                  void (*setter)(id, SEL, V)) {
  static_assert(std::is_same_v<R, V>, "a property's getter and setter take one type");
  return {method(name, getter), method(setterName(name), setter)};
}

// Everything one class registers: its name and superclass (by name; a root class has none), its
// instance and class methods (properties are their getter and setter methods) and the protocols
// it adopts.
struct ClassTable {
  const char* name;
  const char* superclass = nullptr;  // nullptr: a root class
  std::vector<MethodEntry> instanceMethods = {};
  std::vector<MethodEntry> classMethods = {};
  std::vector<Protocol*> protocols = {};
};

// Registers the class of `table` with the runtime and returns it. The superclass must be
// registered already; a name already taken or a missing superclass is a programming error that
// ends the process with a message naming the class.
Class registerClass(const ClassTable& table);

// Adds instance methods to a registered class, as a category of compiled code does; a method the
// class already has is a programming error that ends the process naming it.
void addCategory(Class cls, const std::vector<MethodEntry>& instanceMethods);

// One method a protocol requires.
struct MethodRequirement {
  const char* name;
  std::string types;
};
// A requirement from the method's signature, as method() derives it.
template <typename R, typename... A>
MethodRequirement requirement(const char* name, R (*)(id, SEL, A...)) {
  return {name, method(name, static_cast<R (*)(id, SEL, A...)>(nullptr)).types};
}

// Registers a formal protocol with its required instance methods (the runtime offers no call for
// it, so the protocol object is built as compiled code would build it) and returns it; a protocol
// already known under the name (one a compiled module brought) is returned as it is.
Protocol* registerProtocol(const char* name, const std::vector<MethodRequirement>& instanceMethods);

// The class named `name`; a missing class ends the process naming it (for the kit's own
// classes, which are registered at load).
Class requireClass(const char* name);

}  // namespace platform::objc
