// Blocks as objects. The block runtime leaves the storage its blocks point to as their class
// (_NSConcreteStackBlock, _NSConcreteMallocBlock, _NSConcreteGlobalBlock) to the object runtime;
// here each becomes a class of the object runtime, registered in place as compiled Objective-C
// registers its classes, so a block answers copy, retain, release and autorelease as blocks do
// on the phone, and [block copy] keeps it.
#include <Block.h>
#include <Block_private.h>

#include <climits>
#include <cstddef>

#include "platform/objc/class_table.h"
#include "platform/objc/runtime_internal.h"

// The runtime's entry for a compiled module (exported by libobjc; each compiled Objective-C file
// calls it at load).
extern "C" void __objc_exec_class(void* module);

namespace platform::objc {

namespace {

// The structures of the runtime's module ABI (version 8), as clang lays them out for it.
struct ModuleMethod {
  const char* name;  // the selector's name until the runtime registers it
  const char* types;
  IMP implementation;
};
template <std::size_t N>
struct ModuleMethodList {
  void* next;
  int count;
  ModuleMethod methods[N];
};
struct ModuleClass {
  ModuleClass* isa;        // the metaclass (a metaclass's own is set by the runtime)
  const char* superclass;  // the superclass's name, until the runtime resolves it
  const char* name;
  long version;
  unsigned long info;
  long instanceSize;
  void* ivars;
  void* methods;
  void* dispatchTable;
  void* subclasses;
  void* sibling;
  void* protocols;
  void* gcObjectType;
  long abiVersion;
  void* ivarOffsets;
  void* properties;
  long strongIvars;
  long weakIvars;
};
struct ModuleSelector {
  const char* name;
  const char* types;
};
struct ModuleSymtab {
  unsigned long selectorCount;
  ModuleSelector* selectors;
  unsigned short classCount;
  unsigned short categoryCount;
  void* definitions[4];  // the classes, then the static instances (none)
};
struct Module {
  unsigned long version;
  unsigned long size;
  const char* name;
  ModuleSymtab* symtab;
};

constexpr unsigned long kModuleVersion = 8;
constexpr unsigned long kClassInfo = 0x11;      // a class, as clang marks it
constexpr unsigned long kMetaclassInfo = 0x12;  // a metaclass, as clang marks it

static_assert(sizeof(ModuleClass) <= sizeof(_NSConcreteMallocBlock),
              "the block runtime's class storage holds a class structure");

ModuleClass* classAt(void** storage) { return reinterpret_cast<ModuleClass*>(storage); }
Class stackBlockClass() { return reinterpret_cast<Class>(_NSConcreteStackBlock); }
Class mallocBlockClass() { return reinterpret_cast<Class>(_NSConcreteMallocBlock); }
Class globalBlockClass() { return reinterpret_cast<Class>(_NSConcreteGlobalBlock); }

int flagsOf(id block) { return reinterpret_cast<Block_layout*>(block)->flags; }
// A heap block: made by Block_copy (this block runtime keeps the isa of the block it copied, so
// its flags tell a heap block from one on the stack).
bool onHeap(id block) { return flagsOf(block) & BLOCK_NEEDS_FREE; }

// -copy makes a heap copy of a block on the stack and adds a reference to a heap block (the
// caller owns it either way); a global block is its own copy. -retain, -release and -autorelease
// count a heap block (the last release frees it) and leave the others alone: as on the phone,
// retaining does not keep a block on the stack.
id blockCopy(id self, SEL) { return static_cast<id>(_Block_copy(self)); }
id blockCopyWithZone(id self, SEL, void*) { return blockCopy(self, nullptr); }
id blockRetain(id self, SEL) { return onHeap(self) ? blockCopy(self, nullptr) : self; }
void blockRelease(id self, SEL) {
  if (onHeap(self)) _Block_release(self);
}
id blockAutorelease(id self, SEL) {
  if (onHeap(self)) autoreleaseBlock(self);
  return self;
}
unsigned long blockRetainCount(id self, SEL) {
  if (onHeap(self)) return static_cast<unsigned long>(flagsOf(self) & BLOCK_REFCOUNT_MASK);
  return (flagsOf(self) & BLOCK_IS_GLOBAL) ? ULONG_MAX : 1;
}
void noDealloc(id, SEL) {}

// A class's methods in the module ABI's form, from the registration layer's entries.
template <std::size_t N>
ModuleMethodList<N>* moduleMethods(const std::vector<MethodEntry>& entries) {
  auto* list = new ModuleMethodList<N>{};  // lives for the process, as compiled lists do
  list->count = static_cast<int>(N);
  for (std::size_t i = 0; i < N; ++i) {
    list->methods[i] = {entries[i].name, keepText(entries[i].types), entries[i].implementation};
  }
  return list;
}

void fillClass(ModuleClass* cls, ModuleClass* metaclass, const char* name, void* methods) {
  *metaclass = ModuleClass{};
  metaclass->superclass = "NSBlock";
  metaclass->name = name;
  metaclass->info = kMetaclassInfo;
  metaclass->instanceSize = sizeof(ModuleClass);
  metaclass->abiVersion = 1;
  *cls = ModuleClass{};
  cls->isa = metaclass;
  cls->superclass = "NSBlock";
  cls->name = name;
  cls->info = kClassInfo;
  cls->instanceSize = sizeof(Block_layout);
  cls->methods = methods;
  cls->abiVersion = 1;
}

}  // namespace

bool isBlock(id object) {
  if (!object) return false;
  Class cls = object_getClass(object);
  return cls == mallocBlockClass() || cls == stackBlockClass() || cls == globalBlockClass();
}

ORVANTA_OBJC_CLASS_SYMBOL(NSBlock);

void registerBlockClasses() {
  // The common superclass, as on the phone.
  registerClass({"NSBlock", "NSObject"});

  // The three classes share their methods: the flags say what a block is.
  const std::vector<MethodEntry> methods{method("copy", &blockCopy),
                                         method("copyWithZone:", &blockCopyWithZone),
                                         method("retain", &blockRetain),
                                         method("release", &blockRelease),
                                         method("autorelease", &blockAutorelease),
                                         method("retainCount", &blockRetainCount),
                                         method("dealloc", &noDealloc)};
  static ModuleClass stackMeta, mallocMeta, globalMeta;
  fillClass(classAt(_NSConcreteStackBlock), &stackMeta, "__NSStackBlock__",
            moduleMethods<7>(methods));
  fillClass(classAt(_NSConcreteMallocBlock), &mallocMeta, "__NSMallocBlock__",
            moduleMethods<7>(methods));
  fillClass(classAt(_NSConcreteGlobalBlock), &globalMeta, "__NSGlobalBlock__",
            moduleMethods<7>(methods));

  static ModuleSelector noSelectors[1] = {};
  static ModuleSymtab symtab{
      0,
      noSelectors,
      3,
      0,
      {_NSConcreteStackBlock, _NSConcreteMallocBlock, _NSConcreteGlobalBlock, nullptr}};
  static Module module{kModuleVersion, sizeof(Module), "platform_objc blocks", &symtab};
  __objc_exec_class(&module);
}

}  // namespace platform::objc
