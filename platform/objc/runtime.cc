#include "platform/objc/runtime.h"

#include <Block.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/objc/box.h"
#include "platform/objc/runtime_internal.h"
#include "platform/oslog/os_log.h"

namespace platform::objc {

namespace {

constexpr std::uintptr_t kHasSideEntry = std::uintptr_t{1} << 63;
constexpr std::uintptr_t kKeptForProcess = std::uintptr_t{1} << 62;
constexpr std::uintptr_t kCountMask = ~(kHasSideEntry | kKeptForProcess);

std::atomic_ref<std::uintptr_t> retainCountOf(id object) {
  return std::atomic_ref<std::uintptr_t>(reinterpret_cast<ObjectHeader*>(object)->retainCount);
}

// Class objects, compiled constant strings and blocks have no root class header (a class keeps
// its superclass where an instance keeps its count, a block its flags), so nothing may mark or
// count them; class objects, literals and instances kept for the process are never deallocated.
bool livesForTheProcess(id object) {
  return isConstantString(object) || isBlock(object) ||
         class_isMetaClass(object_getClass(object)) ||
         (retainCountOf(object).load(std::memory_order_relaxed) & kKeptForProcess);
}

}  // namespace

// Weak references and associated values of the objects that have any, keyed by object. One lock
// guards the table, every WeakRef's pointer and the retain taken by a weak load, so a load and
// the deallocation of its object never interleave.
struct SideTable {
  struct Entry {
    std::vector<WeakRef*> weakRefs;
    std::vector<std::pair<const void*, std::shared_ptr<void>>> values;
  };
  std::mutex mutex;
  std::unordered_map<id, Entry> entries;

  static SideTable& shared() {
    static auto* table = new SideTable;  // outlives every object, also at exit
    return *table;
  }

  // With mutex held.
  Entry& entryFor(id object) {
    if (!livesForTheProcess(object)) retainCountOf(object).fetch_or(kHasSideEntry);
    return entries[object];
  }
  void unregister(WeakRef* ref) {
    if (!ref->object_) return;
    auto found = entries.find(ref->object_);
    if (found != entries.end()) std::erase(found->second.weakRefs, ref);
    ref->object_ = nil;
  }

  // Called by the root class's dealloc: clears the weak references to `object` and destroys its
  // associated values (outside the lock: destroying them may release other objects).
  void objectDeallocates(id object) {
    if (!(retainCountOf(object).load() & kHasSideEntry)) return;
    Entry entry;
    {
      std::lock_guard lock(mutex);
      auto found = entries.find(object);
      if (found == entries.end()) return;
      entry = std::move(found->second);
      entries.erase(found);
      for (WeakRef* ref : entry.weakRefs) ref->object_ = nil;
    }
  }
};

void objectDeallocates(id object) { SideTable::shared().objectDeallocates(object); }

// Retains `object` unless its count already reached zero (it is being deallocated).
bool tryRetain(id object) {
  auto count = retainCountOf(object);
  std::uintptr_t current = count.load();
  while ((current & kCountMask) != 0) {
    if (count.compare_exchange_weak(current, current + 1)) return true;
  }
  return false;
}

void retainCountIncrement(id object) {
  auto count = retainCountOf(object);
  if (count.load(std::memory_order_relaxed) & kKeptForProcess) return;
  count.fetch_add(1);
}

// Decrements the count; true when it reached zero (the caller deallocates).
bool retainCountDecrement(id object) {
  auto count = retainCountOf(object);
  if (count.load(std::memory_order_relaxed) & kKeptForProcess) return false;
  return ((count.fetch_sub(1) & kCountMask) == 1);
}

std::uintptr_t retainCountValue(id object) {
  const std::uintptr_t count = retainCountOf(object).load();
  return (count & kKeptForProcess) ? ~std::uintptr_t{0} : (count & kCountMask);
}

bool isKeptForProcess(id object) {
  return retainCountOf(object).load(std::memory_order_relaxed) & kKeptForProcess;
}

void keepForProcess(id object) {
  if (object && !isConstantString(object) && !isBlock(object) &&
      !class_isMetaClass(object_getClass(object))) {
    retainCountOf(object).fetch_or(kKeptForProcess);
  }
}

SEL selector(const char* name) { return sel_registerName(name); }

id retain(id object) {
  static SEL retainSelector = selector("retain");
  return send<id>(object, retainSelector);
}

void release(id object) {
  static SEL releaseSelector = selector("release");
  send<void>(object, releaseSelector);
}

id autorelease(id object) {
  static SEL autoreleaseSelector = selector("autorelease");
  return send<id>(object, autoreleaseSelector);
}

bool isSubclass(Class cls, Class ancestor) {
  for (Class c = cls; c != Nil; c = class_getSuperclass(c)) {
    if (c == ancestor) return true;
  }
  return false;
}

bool isKindOf(id object, Class cls) {
  if (object == nil || cls == Nil) return false;
  return isSubclass(object_getClass(object), cls);
}

std::string className(id object) { return object ? object_getClassName(object) : "nil"; }

WeakRef::~WeakRef() { store(nil); }

void WeakRef::store(id object) {
  auto& table = SideTable::shared();
  std::lock_guard lock(table.mutex);
  table.unregister(this);
  // An object that lives for the process is never cleared, so it needs no registration.
  if (object && !livesForTheProcess(object)) table.entryFor(object).weakRefs.push_back(this);
  object_ = object;
}

StrongRef WeakRef::load() const {
  auto& table = SideTable::shared();
  std::lock_guard lock(table.mutex);
  if (!object_) return {};
  if (livesForTheProcess(object_)) return StrongRef::retained(object_);
  if (tryRetain(object_)) return StrongRef::adopt(object_);
  return {};
}

void setAssociated(id object, const void* key, std::shared_ptr<void> value) {
  if (!object) return;
  std::shared_ptr<void> replaced;
  auto& table = SideTable::shared();
  std::lock_guard lock(table.mutex);
  auto& values = table.entryFor(object).values;
  auto found = std::find_if(values.begin(), values.end(),
                            [key](const auto& entry) { return entry.first == key; });
  if (found == values.end()) {
    values.emplace_back(key, std::move(value));
  } else {
    replaced = std::exchange(found->second, std::move(value));
  }
}

std::shared_ptr<void> associated(id object, const void* key) {
  if (!object) return nullptr;
  auto& table = SideTable::shared();
  std::lock_guard lock(table.mutex);
  auto found = table.entries.find(object);
  if (found == table.entries.end()) return nullptr;
  for (const auto& [entryKey, value] : found->second.values) {
    if (entryKey == key) return value;
  }
  return nullptr;
}

// Each thread's pool stack: the objects and blocks autoreleased, innermost pool last.
namespace {

struct Pending {
  void* pointer;
  bool isBlock;
};

struct ThreadPools {
  std::vector<Pending> pending;
  std::size_t depth = 0;  // pools open on this thread
  bool warned = false;

  void drainTo(std::size_t mark) {
    // Releasing may autorelease more; keep going until the pool is empty.
    while (pending.size() > mark) {
      Pending last = pending.back();
      pending.pop_back();
      if (last.isBlock) {
        _Block_release(last.pointer);
      } else {
        release(static_cast<id>(last.pointer));
      }
    }
  }
  ~ThreadPools() { drainTo(0); }
};

ThreadPools& threadPools() {
  thread_local ThreadPools pools;
  return pools;
}

void addPending(void* pointer, bool isBlock) {
  auto& pools = threadPools();
  if (pools.depth == 0 && !pools.warned) {
    // As on the phone this is a mistake of the caller; here the object is released when the
    // thread ends rather than never.
    pools.warned = true;
    OSLog("platform.objc", "runtime")
        .log(OSLogType::error,
             "an object was autoreleased with no pool in place on this thread; it is released when "
             "the thread ends");
  }
  pools.pending.push_back({pointer, isBlock});
}

}  // namespace

void autoreleaseObject(id object) { addPending(object, false); }

void autoreleaseBlock(void* block) {
  if (block) addPending(block, true);
}

AutoreleasePool::AutoreleasePool() {
  auto& pools = threadPools();
  mark_ = pools.pending.size();
  ++pools.depth;
}

AutoreleasePool::~AutoreleasePool() {
  auto& pools = threadPools();
  pools.drainTo(mark_);
  --pools.depth;
}

std::size_t autoreleasePoolPush() {
  auto& pools = threadPools();
  ++pools.depth;
  return pools.pending.size();
}

void autoreleasePoolPop(std::size_t mark) {
  auto& pools = threadPools();
  pools.drainTo(mark);
  if (pools.depth > 0) --pools.depth;
}

Box* boxOf(id object) {
  if (!object || isConstantString(object) || isBlock(object)) return nullptr;
  return static_cast<Box*>(reinterpret_cast<ObjectHeader*>(object)->bridge);
}

void setBox(id object, std::unique_ptr<Box> box) {
  auto* header = reinterpret_cast<ObjectHeader*>(object);
  delete static_cast<Box*>(header->bridge);
  header->bridge = box.release();
}

void deleteBox(id object) { setBox(object, nullptr); }

StrongRef makeInstance(Class cls, std::unique_ptr<Box> box) {
  static SEL allocSelector = selector("alloc");
  id object = send<id>(reinterpret_cast<id>(cls), allocSelector);
  setBox(object, std::move(box));
  return StrongRef::adopt(object);
}

}  // namespace platform::objc
