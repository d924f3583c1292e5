// The object runtime as C++ sees it: sending messages, owning and weakly referring to objects,
// and autorelease pools, on the GNU Objective-C runtime.
#pragma once

#include <objc/message.h>
#include <objc/runtime.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace platform::objc {

// The selector named `name` (registered on first use).
SEL selector(const char* name);

// Sends `name` to `receiver` with `arguments` and returns its result, through the runtime's
// lookup, so a subclass's override is what runs. The one place a method implementation is cast to
// its type: R and the arguments must be the method's own types (id, Class, SEL, BOOL, long, long
// long, double, block pointers). A nil receiver does nothing and returns a zero R, as the runtime
// does for messages to nil.
template <typename R = void, typename... A>
R send(id receiver, SEL name, A... arguments) {
  if (receiver == nil) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return R{};
    }
  }
  auto implementation = reinterpret_cast<R (*)(id, SEL, A...)>(
      reinterpret_cast<void (*)()>(objc_msg_lookup(receiver, name)));
  return implementation(receiver, name, arguments...);
}

// Retains `object` (sends "retain"); returns it. Nil is returned as nil.
id retain(id object);
// Releases `object` (sends "release"); the last release deallocates it. Nil does nothing.
void release(id object);
// Adds `object` to the current thread's innermost autorelease pool (sends "autorelease").
id autorelease(id object);
// Makes the instance `object` live for the process, as the platform's shared instances do: from
// then on retain, release and autorelease leave it alone, retainCount answers the largest count
// and weak references to it are never cleared, so a release its holder does not own cannot free
// it. For an instance the process keeps for good, before it is handed out. Nil does nothing.
void keepForProcess(id object);

// Whether `object` is an instance of `cls` or of one of its subclasses. False for nil.
bool isKindOf(id object, Class cls);
// Whether `cls` is `ancestor` or inherits from it.
bool isSubclass(Class cls, Class ancestor);
// The name of the object's class ("nil" for nil).
std::string className(id object);
// Whether `object` is a block (its layout is the block ABI's, not the root class's header).
// False for nil.
bool isBlock(id object);

// One owning reference to an object: retains on copy, releases on destruction. Usable from any
// thread (retain counts are atomic); one StrongRef object is not synchronised.
class StrongRef {
 public:
  StrongRef() = default;
  // Takes over a reference the caller owns (from alloc/init, new or copy).
  static StrongRef adopt(id object) {
    StrongRef ref;
    ref.object_ = object;
    return ref;
  }
  // Retains a reference the caller does not own.
  static StrongRef retained(id object) { return adopt(objc::retain(object)); }

  StrongRef(const StrongRef& other) : object_(objc::retain(other.object_)) {}
  StrongRef(StrongRef&& other) noexcept : object_(std::exchange(other.object_, nil)) {}
  StrongRef& operator=(StrongRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~StrongRef() { objc::release(object_); }

  id get() const { return object_; }
  explicit operator bool() const { return object_ != nil; }
  // Gives up ownership: the caller now owns the reference.
  id take() { return std::exchange(object_, nil); }
  // Gives up ownership into the current autorelease pool; returns the object.
  id autoreleased() { return objc::autorelease(take()); }

 private:
  id object_ = nil;
};

// A reference that does not keep its object alive and reads as nil once the object is
// deallocated. Loading is atomic with deallocation: load() never returns an object that is being
// deallocated. Safe from any thread; not copyable (it is registered with the object).
class WeakRef {
 public:
  WeakRef() = default;
  explicit WeakRef(id object) { store(object); }
  ~WeakRef();
  WeakRef(const WeakRef&) = delete;
  WeakRef& operator=(const WeakRef&) = delete;

  // Refers to `object` from now on (nil forgets the current one).
  void store(id object);
  // The object, retained, or an empty reference once it is gone.
  StrongRef load() const;

 private:
  friend struct SideTable;
  id object_ = nil;  // guarded by the side table's lock
};

// Keeps `value` with `object` under `key` until the object is deallocated (replacing an earlier
// value under the same key); nothing for nil. Values are destroyed after the object's weak
// references are cleared.
void setAssociated(id object, const void* key, std::shared_ptr<void> value);
// The value kept under `key`, or nothing.
std::shared_ptr<void> associated(id object, const void* key);

// An autorelease pool: objects autoreleased on this thread while it is the innermost pool are
// released when it ends. Bound to the thread that made it; pools nest.
class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  std::size_t mark_;
};

// Adds a heap block to the innermost pool: it is released (Block_release) with the pool.
void autoreleaseBlock(void* block);

// The object layout every instance begins with (the root class's instance variables). A class
// written in Objective-C declares the same three variables on its root class, so its own
// variables follow them.
struct ObjectHeader {
  Class isa;
  // Atomic. Top bit: the object has weak or associated entries; next bit: it lives for the
  // process (keepForProcess); the rest: the count.
  std::uintptr_t retainCount;
  void* bridge;  // the C++ object behind the instance (a Box), or null
};

class Box;
// The C++ object behind `object` (nil: nullptr).
Box* boxOf(id object);
// Stores the box of a freshly initialised object; the object owns and deletes it at dealloc.
void setBox(id object, std::unique_ptr<Box> box);

}  // namespace platform::objc
