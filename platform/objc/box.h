// The C++ object behind a runtime instance.
#pragma once

#include <memory>
#include <utility>

#include "platform/objc/runtime.h"

namespace platform::objc {

// What a runtime instance holds of C++: a value (ValueBox) or a shared object (ObjectBox). The
// instance owns its box and deletes it when deallocated. A box is touched by the threads that
// message its instance; the values and objects inside say how they may be shared.
class Box {
 public:
  virtual ~Box() = default;
  // How often a mutable instance changed; fast enumeration watches it to notice a change.
  unsigned long mutations = 0;
};

// A value copied into the instance (a text, a number, a dictionary...).
template <typename T>
class ValueBox final : public Box {
 public:
  explicit ValueBox(T value) : value(std::move(value)) {}
  T value;
};

// A C++ object shared with the instance. The box's type is that of the class hierarchy's root
// bridged class (T); a registered subclass keeps its more derived object in the same box type.
template <typename T>
class ObjectBox final : public Box {
 public:
  explicit ObjectBox(std::shared_ptr<T> object) : object(std::move(object)) {}
  std::shared_ptr<T> object;
};

// The value of `object` when it is an instance of `cls` (or a subclass) holding a ValueBox<T>;
// nullptr for nil, another class, or an instance not yet initialised.
template <typename T>
T* valueOf(id object, Class cls) {
  if (!isKindOf(object, cls)) return nullptr;
  auto* box = static_cast<ValueBox<T>*>(boxOf(object));
  return box ? &box->value : nullptr;
}

// The object behind `object` when it is an instance of `cls` (or a subclass) whose hierarchy
// keeps ObjectBox<Root>; as the more derived T. nullptr otherwise.
template <typename T, typename Root = T>
std::shared_ptr<T> objectOf(id object, Class cls) {
  if (!isKindOf(object, cls)) return nullptr;
  auto* box = static_cast<ObjectBox<Root>*>(boxOf(object));
  if (!box) return nullptr;
  return std::static_pointer_cast<T>(box->object);
}

// A shared pointer to the object behind `object` that also keeps the instance alive (it holds a
// retain), so code holding it sees the instance's overrides for as long as it holds it.
template <typename T, typename Root = T>
std::shared_ptr<T> retainingObjectOf(id object, Class cls) {
  auto inner = objectOf<T, Root>(object, cls);
  if (!inner) return nullptr;
  auto token = std::shared_ptr<void>(retain(object), [](void* o) { release(static_cast<id>(o)); });
  return std::shared_ptr<T>(token, inner.get());
}

// A new instance of `cls` (alloc) holding `box`; the caller owns it.
StrongRef makeInstance(Class cls, std::unique_ptr<Box> box);

}  // namespace platform::objc
