// Registering C++ classes with the object runtime: one table per class.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/objc/runtime.h"

namespace platform::objc {

// A block argument or result, as methods take and return it (type encoding "@?").
struct BlockLiteral;
using BlockPointer = BlockLiteral*;

// The state of a fast enumeration (for ... in), laid out as compiled Objective-C passes it to
// -countByEnumeratingWithState:objects:count:.
struct FastEnumerationState {
  unsigned long state;
  id* itemsPtr;
  unsigned long* mutationsPtr;
  unsigned long extra[5];
};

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
template <>
struct TypeEncoding<char> {
  static constexpr const char* value = "c";
};
template <>
struct TypeEncoding<short> {
  static constexpr const char* value = "s";
};
template <>
struct TypeEncoding<unsigned short> {
  static constexpr const char* value = "S";
};
template <>
struct TypeEncoding<unsigned int> {
  static constexpr const char* value = "I";
};
template <>
struct TypeEncoding<unsigned long long> {
  static constexpr const char* value = "Q";
};
template <>
struct TypeEncoding<float> {
  static constexpr const char* value = "f";
};
template <>
struct TypeEncoding<id*> {
  static constexpr const char* value = "^@";
};
template <>
struct TypeEncoding<void*> {
  static constexpr const char* value = "^v";
};
template <>
struct TypeEncoding<FastEnumerationState*> {
  static constexpr const char* value = "^{?=Q^@^Q[5Q]}";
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

// One method, declared once: its selector and the class's own implementation. The class table's
// entry (with the type encoding the signature gives), the question whether a subclass replaces
// it, and a send with the method's own types all come from this one declaration, so a selector
// text and a signature cannot disagree between them. Declared at namespace scope; usable from
// any thread.
template <typename R, typename... A>
class MethodDecl {
 public:
  using Implementation = R (*)(id, SEL, A...);
  constexpr MethodDecl(const char* name, R (*own)(id, SEL, A...)) : name_(name), own_(own) {}
  MethodDecl(const MethodDecl&) = delete;
  MethodDecl& operator=(const MethodDecl&) = delete;

  const char* name() const { return name_; }
  // The selector, registered on first use.
  SEL sel() const {
    SEL known = sel_.load(std::memory_order_acquire);
    if (!known) {
      known = sel_registerName(name_);
      sel_.store(known, std::memory_order_release);
    }
    return known;
  }
  // The class's own implementation, as the runtime keeps it.
  IMP implementation() const { return reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(own_)); }
  // The entry of a class table.
  MethodEntry entry() const { return method(name_, own_); }
  // Sends the method to `receiver` through the runtime (an override runs), with its own types.
  R send(id receiver, A... arguments) const {
    return objc::send<R, A...>(receiver, sel(), arguments...);
  }

 private:
  const char* name_;
  Implementation own_;
  mutable std::atomic<SEL> sel_{nullptr};
};

// The class-table entries of `declarations`, in their order.
template <typename... D>
std::vector<MethodEntry> entries(const D&... declarations) {
  return {declarations.entry()...};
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

// Exports the symbol compiled Objective-C refers to for each class it names
// (__objc_class_name_<Class>); a class registered from C++ has it beside its registration, so
// Objective-C code can send to the class by name and its linker keeps the library that has it.
#define ORVANTA_OBJC_CLASS_SYMBOL(Class) \
  extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_##Class = 0
