/*
 * Builds runtime classes, categories and protocols from the registration layer's tables at run
 * time. registerClass resolves the superclass by name, allocates the pair, adds a root's header
 * ivars, instance and metaclass methods and protocols, then registers the pair. Type texts handed
 * to the runtime come from keepText, which holds one process-long copy of each distinct text.
 * Failed lookups and refused additions go to fatalError.
 */
#include "platform/objc/class_table.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/foundation/fatal_error.h"
#include "platform/objc/runtime_internal.h"

// The runtime's own registration of a protocol object by name (exported by libobjc; compiled
// modules reach it through __objc_exec_class).
extern "C" void __objc_protocols_add_protocol(const char* name, struct objc_protocol* object);

namespace platform::objc {

namespace {

// The protocol layout of the runtime's module ABI.
struct MethodDescriptionList {
  int count;
  // A one-element trailing array; registerProtocol allocates room for the real count past it.
  objc_method_description list[1];
};
// Field order must match the runtime's protocol object, since registerProtocol hands this over by
// a cast.
struct ProtocolObject {
  Class isa;
  char* name;
  void* protocols;
  MethodDescriptionList* instanceMethods;
  MethodDescriptionList* classMethods;
};

void addMethods(Class cls, const std::vector<MethodEntry>& methods, const char* className) {
  for (const auto& entry : methods) {
    // class_addMethod fails when the class already defines the selector, and that is fatal here.
    if (!class_addMethod(cls, selector(entry.name), entry.implementation, keepText(entry.types))) {
      fatalError(std::string("cannot add the method ") + entry.name + " to the class " + className);
    }
  }
}

}  // namespace

const char* keepText(const std::string& text) {
  static std::mutex mutex;
  static auto* texts = new std::unordered_set<std::string>;  // lives for the process
  std::lock_guard lock(mutex);
  // For a text already kept, insert returns the existing element, so equal texts share one
  // pointer; the node-based set keeps each c_str valid across later inserts.
  return texts->insert(text).first->c_str();
}

Class registerClass(const ClassTable& table) {
  Class superclass = Nil;
  if (table.superclass) {
    superclass = objc_getClass(table.superclass);
    if (!superclass) {
      fatalError(std::string("the class ") + table.name + " needs its superclass " +
                 table.superclass + ", which is not registered");
    }
  }
  if (objc_getClass(table.name)) {
    fatalError(std::string("a class named ") + table.name + " is already registered");
  }
  Class cls = objc_allocateClassPair(superclass, table.name, 0);
  if (!cls) fatalError(std::string("the runtime refused the class ") + table.name);
  if (!superclass) {
    // A root class lays out the header every instance begins with.
    class_addIvar(cls, "isa", sizeof(Class), 3, "#");
    class_addIvar(cls, "_ovRetainCount", sizeof(std::uintptr_t), 3, "Q");
    class_addIvar(cls, "_ovBridge", sizeof(void*), 3, "^v");
  }
  addMethods(cls, table.instanceMethods, table.name);
  // A class's own class is its metaclass, which is where class methods go.
  addMethods(object_getClass(reinterpret_cast<id>(cls)), table.classMethods, table.name);
  for (Protocol* protocol : table.protocols) class_addProtocol(cls, protocol);
  objc_registerClassPair(cls);
  return cls;
}

void addCategory(Class cls, const std::vector<MethodEntry>& instanceMethods) {
  addMethods(cls, instanceMethods, class_getName(cls));
}

Protocol* registerProtocol(const char* name,
                           const std::vector<MethodRequirement>& instanceMethods) {
  // A known name returns the existing protocol, and the requirements passed on this call are
  // ignored.
  if (Protocol* known = objc_getProtocol(name)) return known;
  // Lives for the process, as compiled protocols do.
  const std::size_t count = instanceMethods.size();
  // Sized for one header slot plus count more entries, so count 0 still leaves a zeroed entry.
  auto* list = static_cast<MethodDescriptionList*>(std::calloc(
      1, sizeof(MethodDescriptionList) + sizeof(objc_method_description) * (count ? count : 1)));
  list->count = static_cast<int>(count);
  for (std::size_t i = 0; i < count; ++i) {
    list->list[i].name =
        sel_registerTypedName(instanceMethods[i].name, keepText(instanceMethods[i].types));
    list->list[i].types = const_cast<char*>(keepText(instanceMethods[i].types));
  }
  auto* protocol = new ProtocolObject{objc_lookUpClass("Protocol"),
                                      const_cast<char*>(keepText(name)), nullptr, list, nullptr};
  __objc_protocols_add_protocol(protocol->name, reinterpret_cast<struct objc_protocol*>(protocol));
  // Looked up again so the caller gets the runtime's registered entry for the name.
  return objc_getProtocol(name);
}

Class requireClass(const char* name) {
  Class cls = objc_getClass(name);
  if (!cls) fatalError(std::string("the class ") + name + " is not registered");
  return cls;
}

}  // namespace platform::objc
