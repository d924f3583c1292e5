// The root class NSObject and NSAutoreleasePool, and the end of a message no class understands.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/objc/box.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation.h"
#include "platform/objc/runtime_internal.h"
#include "platform/oslog/os_log.h"

// The runtime's forwarding hook (objc/message.h): asked for a function for a message the
// receiver's class has no method for.
extern "C" IMP (*__objc_msg_forward2)(id, SEL);

namespace platform::objc {

namespace {

// Says why on stderr and in the system log, and ends the process.
[[noreturn]] void endProcess(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  OSLog("platform.objc", "runtime").log(OSLogType::fault, message);
  std::abort();
}

// A message no method answers: as the runtime does, say which class and selector and end the
// process (the default forwarding of this runtime needs a forwarding method this root lacks).
[[noreturn]] void doesNotRecognize(id self, SEL cmd) {
  const bool isClass = class_isMetaClass(object_getClass(self));
  endProcess(std::string("(") + (isClass ? "class" : "instance") + ") " +
             object_getClassName(self) + " does not recognize " +
             (cmd ? sel_getName(cmd) : "(null)"));
}

// A collection changed while a for ... in loop went over it.
void mutatedWhileEnumerating(id collection) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(collection));
  endProcess(std::string("<") + object_getClassName(collection) + ": " + address +
             "> was mutated while being enumerated");
}

id unrecognized(id self, SEL cmd, ...) { doesNotRecognize(self, cmd); }

IMP forwardingFunction(id, SEL) { return reinterpret_cast<IMP>(&unrecognized); }

// Instance methods of the root class.
id init(id self, SEL) { return self; }

void dealloc(id self, SEL) {
  objectDeallocates(self);
  deleteBox(self);
  object_dispose(self);
}

id retainObject(id self, SEL) {
  retainCountIncrement(self);
  return self;
}

void releaseObject(id self, SEL) {
  static SEL deallocSelector = selector("dealloc");
  if (retainCountDecrement(self)) send<void>(self, deallocSelector);
}

id autoreleaseObjectMethod(id self, SEL) {
  if (!isKeptForProcess(self)) autoreleaseObject(self);
  return self;
}

unsigned long retainCount(id self, SEL) { return retainCountValue(self); }

id description(id self, SEL) {
  char text[64];
  std::snprintf(text, sizeof text, ": %p>", static_cast<void*>(self));
  return makeString(std::string("<") + object_getClassName(self) + text).autoreleased();
}

BOOL respondsToSelector(id self, SEL, SEL query) {
  return query && class_respondsToSelector(object_getClass(self), query) ? YES : NO;
}

BOOL isKindOfClass(id self, SEL, Class cls) { return isKindOf(self, cls) ? YES : NO; }

BOOL conformsToProtocol(id self, SEL, Protocol* protocol) {
  for (Class c = object_getClass(self); c != Nil; c = class_getSuperclass(c)) {
    if (class_conformsToProtocol(c, protocol)) return YES;
  }
  return NO;
}

Class classOfObject(id self, SEL) { return object_getClass(self); }
id selfObject(id self, SEL) { return self; }
Class superclassOfObject(id self, SEL) { return class_getSuperclass(object_getClass(self)); }
BOOL isMemberOfClass(id self, SEL, Class cls) { return object_getClass(self) == cls ? YES : NO; }

// Identity, unless a class compares values.
BOOL isEqual(id self, SEL, id other) { return self == other ? YES : NO; }
unsigned long hashOfObject(id self, SEL) { return reinterpret_cast<std::uintptr_t>(self) >> 4; }

// The copying protocols: a class that can be copied answers copyWithZone: (and
// mutableCopyWithZone:); an object that cannot ends the process naming that selector.
id copyObject(id self, SEL) {
  static SEL copyWithZone = selector("copyWithZone:");
  return send<id, void*>(self, copyWithZone, nullptr);
}
id mutableCopyObject(id self, SEL) {
  static SEL mutableCopyWithZone = selector("mutableCopyWithZone:");
  return send<id, void*>(self, mutableCopyWithZone, nullptr);
}

// Sends `name` with up to two objects, as the method's own types would (an object result or
// none); a nil selector ends the process as an unknown one does.
id performSelector(id self, SEL, SEL name) {
  if (!name) doesNotRecognize(self, name);
  return send<id>(self, name);
}
id performSelectorWith(id self, SEL, SEL name, id object) {
  if (!name) doesNotRecognize(self, name);
  return send<id, id>(self, name, object);
}
id performSelectorWithWith(id self, SEL, SEL name, id first, id second) {
  if (!name) doesNotRecognize(self, name);
  return send<id, id, id>(self, name, first, second);
}

// Class methods.
id alloc(id self, SEL) {
  id object = class_createInstance(reinterpret_cast<Class>(self), 0);
  retainCountIncrement(object);
  return object;
}

id makeNew(id self, SEL) {
  static SEL allocSelector = selector("alloc");
  static SEL initSelector = selector("init");
  return send<id>(send<id>(self, allocSelector), initSelector);
}

// Class objects live for the process: retain and release do nothing.
id classRetain(id self, SEL) { return self; }
void classRelease(id, SEL) {}
Class classSelf(id self, SEL) { return reinterpret_cast<Class>(self); }
Class classSuperclass(id self, SEL) { return class_getSuperclass(reinterpret_cast<Class>(self)); }
BOOL classIsSubclassOfClass(id self, SEL, Class cls) {
  return isSubclass(reinterpret_cast<Class>(self), cls) ? YES : NO;
}
id classDescription(id self, SEL) {
  return makeString(class_getName(reinterpret_cast<Class>(self))).autoreleased();
}

// NSAutoreleasePool: its box holds the thread that made it and the mark of that thread's pool
// stack where it began.
struct PoolMark {
  std::thread::id thread;
  std::size_t mark;
};

id poolInit(id self, SEL) {
  setBox(self, std::make_unique<ValueBox<PoolMark>>(
                   PoolMark{std::this_thread::get_id(), autoreleasePoolPush()}));
  return self;
}

// A pool drained on another thread than its own would release that thread's objects, which its
// own pools still hold: it is refused, and what the pool holds is released with its thread's
// enclosing pool (or when that thread ends).
void poolDrain(id self, SEL) {
  if (auto* pool = dynamic_cast<ValueBox<PoolMark>*>(boxOf(self))) {
    if (pool->value.thread == std::this_thread::get_id()) {
      autoreleasePoolPop(pool->value.mark);
    } else {
      OSLog("platform.objc", "runtime")
          .log(OSLogType::error,
               "an autorelease pool was drained on a thread other than the one that made it; its "
               "objects are released with that thread's enclosing pool");
    }
  }
  dealloc(self, nullptr);
}

id poolAutorelease(id self, SEL) {
  OSLog("platform.objc", "runtime")
      .log(OSLogType::error, "an autorelease pool cannot be autoreleased");
  return self;
}

}  // namespace

ORVANTA_OBJC_CLASS_SYMBOL(NSObject);
ORVANTA_OBJC_CLASS_SYMBOL(NSAutoreleasePool);

void registerRootClasses() {
  __objc_msg_forward2 = &forwardingFunction;
  objc_setEnumerationMutationHandler(&mutatedWhileEnumerating);
  registerClass({"NSObject",
                 nullptr,
                 {
                     method("init", &init),
                     method("dealloc", &dealloc),
                     method("retain", &retainObject),
                     method("release", &releaseObject),
                     method("autorelease", &autoreleaseObjectMethod),
                     method("retainCount", &retainCount),
                     method("description", &description),
                     method("respondsToSelector:", &respondsToSelector),
                     method("isKindOfClass:", &isKindOfClass),
                     method("conformsToProtocol:", &conformsToProtocol),
                     method("class", &classOfObject),
                     method("self", &selfObject),
                     method("superclass", &superclassOfObject),
                     method("isMemberOfClass:", &isMemberOfClass),
                     method("isEqual:", &isEqual),
                     method("hash", &hashOfObject),
                     method("copy", &copyObject),
                     method("mutableCopy", &mutableCopyObject),
                     method("performSelector:", &performSelector),
                     method("performSelector:withObject:", &performSelectorWith),
                     method("performSelector:withObject:withObject:", &performSelectorWithWith),
                 },
                 {
                     method("alloc", &alloc),
                     method("new", &makeNew),
                     method("class", &classSelf),
                     method("superclass", &classSuperclass),
                     method("isSubclassOfClass:", &classIsSubclassOfClass),
                     method("description", &classDescription),
                     method("copy", &classRetain),
                     method("retain", &classRetain),
                     method("release", &classRelease),
                     method("autorelease", &classRetain),
                 }});
  registerClass({"NSAutoreleasePool",
                 "NSObject",
                 {
                     method("init", &poolInit),
                     method("drain", &poolDrain),
                     method("release", &poolDrain),
                     method("autorelease", &poolAutorelease),
                 }});
}

}  // namespace platform::objc
