// NSArray, NSMutableArray, NSDictionary and NSMutableDictionary: literals, subscripting, fast
// enumeration (for ... in), value equality and copies. A member becomes an object only when it is
// read (autoreleased: read inside a pool).
#include <algorithm>
#include <string>

#include "platform/foundation/description.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation_internal.h"

namespace platform::objc {

namespace {

// Each holds Nil until registerCollectionClasses sets it. The lookups below (valueOf,
// mutableBoxOf, isKindOf) and the public make functions pass these classes, so they read Nil if
// called before registration.
Class gDictionary = Nil, gMutableDictionary = Nil, gArray = Nil, gMutableArray = Nil;

// Hands members out to a fast enumeration: the objects `make(i)` gives for the positions from
// the enumeration's own one on, at most `length` into `buffer`; the mutation count of the box (a
// change during the loop ends the process, as the runtime does) or of the state.
template <typename Make>
unsigned long enumerate(Box* box, std::size_t count, FastEnumerationState* state, id* buffer,
                        unsigned long length, Make make) {
  // A state of 0 marks the first call of one loop. That call sets the mutation pointer and the
  // position, and later calls of the same loop resume from extra[1].
  if (state->state == 0) {
    state->state = 1;
    // With a box, the loop watches the box's own count, which each change below increments.
    // Without a box it points at a slot of the state itself, which nothing here changes.
    state->mutationsPtr = box ? &box->mutations : &state->extra[0];
    state->extra[1] = 0;  // the next position
  }
  const std::size_t from = state->extra[1];
  // Example with count 10 and length 4: the calls hand out positions 0–3, then 4–7, then 8–9 (n =
  // 2). A final call with from = 10 returns 0, which ends the loop. The from < count test keeps
  // count - from from wrapping around when the collection is smaller than the saved position.
  const std::size_t n = from < count ? std::min<std::size_t>(count - from, length) : 0;
  for (std::size_t i = 0; i < n; ++i) buffer[i] = make(from + i);
  state->extra[1] = from + n;
  // The loop reads the objects from the caller's buffer after this returns, so `make` must give
  // objects that outlive the call. Both callers autorelease them.
  state->itemsPtr = buffer;
  return n;
}

// NSDictionary and NSMutableDictionary
Dictionary* dictionaryOf(id self) { return valueOf<Dictionary>(self, gDictionary); }

// The instance is made of the receiving class `cls`, so +dictionary sent to NSMutableDictionary
// gives a mutable one.
id dictionaryEmpty(id cls, SEL) { return autorelease(madeInstance(cls, Dictionary())); }
id dictionaryInit(id self, SEL) {
  // Replaces the instance's box with an empty dictionary.
  setBox(self, std::make_unique<ValueBox<Dictionary>>(Dictionary()));
  return self;
}
void setMember(Dictionary& dictionary, id object, id key) {
  auto text = stringFrom(key);
  // Only text keys and non-nil objects reach the dictionary. Each failure logs and drops just that
  // pair, so the other members are still kept.
  if (!text) {
    logFoundationError("NSDictionary keys are texts: a key of the class " + className(key) +
                       " was left out");
    return;
  }
  if (!object) {
    logFoundationError("NSDictionary: no object for the key \"" + *text +
                       "\"; the key was left out");
    return;
  }
  // valueFrom turns a bridged object into its C++ value and any other object into an opaque value
  // holding a retain on it.
  dictionary.set(std::move(*text), valueFrom(object));
}
id dictionaryWithObjects(id cls, SEL, const id* objects, const id* keys, unsigned long count) {
  Dictionary dictionary;
  dictionary.reserve(count);
  // objects[i] pairs with keys[i]. Because bad pairs are skipped, the result can hold fewer than
  // `count` members, and a count of 0 gives an empty dictionary.
  for (unsigned long i = 0; i < count; ++i) setMember(dictionary, objects[i], keys[i]);
  return autorelease(madeInstance(cls, std::move(dictionary)));
}
id dictionaryObjectForKey(id self, SEL, id key) {
  const Dictionary* dictionary = dictionaryOf(self);
  auto text = stringFrom(key);
  // Gives nil for a receiver without a dictionary, a key that is no text, or a missing key.
  if (!dictionary || !text) return nil;
  const Value* member = dictionary->find(*text);
  // Each read makes a new object from the stored value, except for an opaque value, which gives
  // back the object it holds.
  return member ? makeObject(*member).autoreleased() : nil;
}
unsigned long dictionaryCount(id self, SEL) {
  const Dictionary* dictionary = dictionaryOf(self);
  // Gives 0 when the receiver holds no dictionary, and the same for the other readers below.
  return dictionary ? dictionary->size() : 0;
}
id dictionaryAllKeys(id self, SEL) {
  Array keys;
  if (const Dictionary* dictionary = dictionaryOf(self)) {
    // The keys are copied in the dictionary's iteration order into a new immutable NSArray of
    // strings.
    for (const auto& [key, value] : *dictionary) keys.emplace_back(key);
  }
  return makeArray(std::move(keys)).autoreleased();
}
id dictionaryDescription(id self, SEL) {
  const Dictionary* dictionary = dictionaryOf(self);
  // A receiver without a dictionary describes itself as "[:]".
  return makeString(dictionary ? description(*dictionary) : "[:]").autoreleased();
}
// The keys, in the dictionary's order.
unsigned long dictionaryEnumerate(id self, SEL, FastEnumerationState* state, id* buffer,
                                  unsigned long length) {
  const Dictionary* dictionary = dictionaryOf(self);
  if (!dictionary) return 0;
  auto first = dictionary->begin();
  // Position i is found by stepping i times from begin on every call. This relies on the order
  // staying the same between calls, which the mutation count guards.
  return enumerate(boxOf(self), dictionary->size(), state, buffer, length, [&](std::size_t i) {
    return makeString(std::next(first, static_cast<long>(i))->first).autoreleased();
  });
}
BOOL dictionaryIsEqual(id self, SEL, id other) {
  const Dictionary* mine = dictionaryOf(self);
  const Dictionary* theirs = dictionaryOf(other);
  // YES only when both are dictionaries with equal values; nil or another class on either side
  // gives NO.
  return mine && theirs && *mine == *theirs ? YES : NO;
}
// The hash is the member count. Equal dictionaries have equal counts, so the hash agrees with
// isEqual:.
unsigned long dictionaryHash(id self, SEL) { return dictionaryCount(self, nullptr); }
id dictionaryCopy(id self, SEL, void*) {
  // An immutable dictionary is its own copy, retained because a copy is returned owned. A mutable
  // one gives a new immutable snapshot, and take() hands its reference to the caller.
  if (!isKindOf(self, gMutableDictionary)) return retain(self);
  return make(gDictionary, dictionaryFrom(self).value_or(Dictionary())).take();
}
id dictionaryMutableCopy(id self, SEL, void*) {
  // Always a new mutable instance, even from an immutable receiver. A receiver without a
  // dictionary gives an empty one.
  return make(gMutableDictionary, dictionaryFrom(self).value_or(Dictionary())).take();
}
void dictionarySetObject(id self, SEL, id object, id key) {
  if (auto* box = mutableBoxOf<Dictionary>(self, gMutableDictionary)) {
    setMember(box->value, object, key);
    // The count rises even when setMember logged and skipped the pair.
    ++box->mutations;
  }
}
void dictionaryRemoveObject(id self, SEL, id key) {
  auto* box = mutableBoxOf<Dictionary>(self, gMutableDictionary);
  auto text = stringFrom(key);
  // The count rises only when erase actually removed a key.
  if (box && text && box->value.erase(*text)) ++box->mutations;
}
// dictionary[key] = object; nil removes the key.
void dictionarySetObjectForKeyedSubscript(id self, SEL, id object, id key) {
  // A nil object removes the key, where setObject:forKey: with nil would log and do nothing.
  if (object) {
    dictionarySetObject(self, nullptr, object, key);
  } else {
    dictionaryRemoveObject(self, nullptr, key);
  }
}
void dictionaryRemoveAll(id self, SEL) {
  if (auto* box = mutableBoxOf<Dictionary>(self, gMutableDictionary)) {
    // Replaces the contents with an empty dictionary and counts that as one change.
    box->value = Dictionary();
    ++box->mutations;
  }
}

// NSArray and NSMutableArray
const Array* arrayOf(id self) { return valueOf<Array>(self, gArray); }
// A nil member becomes a null value here, not a logged refusal as in the mutable adds, and it
// reads back as nil.
id arrayWithObjects(id cls, SEL, const id* objects, unsigned long count) {
  Array array;
  array.reserve(count);
  for (unsigned long i = 0; i < count; ++i) array.push_back(valueFrom(objects[i]));
  return autorelease(madeInstance(cls, std::move(array)));
}
// With a count of 0 the loop never touches the null objects pointer.
id arrayEmpty(id cls, SEL) { return arrayWithObjects(cls, nullptr, nullptr, 0); }
id arrayInit(id self, SEL) {
  setBox(self, std::make_unique<ValueBox<Array>>(Array()));
  return self;
}
unsigned long arrayCount(id self, SEL) {
  const Array* array = arrayOf(self);
  return array ? array->size() : 0;
}
id arrayObjectAtIndex(id self, SEL, unsigned long index) {
  const Array* array = arrayOf(self);
  // An index out of range logs and returns nil. Example: index 3 on 3 members logs "index 3 beyond
  // the 3 objects".
  if (!array || index >= array->size()) {
    logFoundationError("-[NSArray objectAtIndex:]: index " + std::to_string(index) +
                       " beyond the " + std::to_string(array ? array->size() : 0) +
                       " objects; nil returned");
    return nil;
  }
  return makeObject((*array)[index]).autoreleased();
}
id arrayDescription(id self, SEL) {
  const Array* array = arrayOf(self);
  // A receiver without an array describes an empty array.
  return makeString(description(Value(array ? *array : Array()))).autoreleased();
}
unsigned long arrayEnumerate(id self, SEL, FastEnumerationState* state, id* buffer,
                             unsigned long length) {
  const Array* array = arrayOf(self);
  if (!array) return 0;
  // Each member is made into a new autoreleased object only as it is handed out.
  return enumerate(boxOf(self), array->size(), state, buffer, length,
                   [&](std::size_t i) { return makeObject((*array)[i]).autoreleased(); });
}
BOOL arrayIsEqual(id self, SEL, id other) {
  const Array* mine = arrayOf(self);
  const Array* theirs = arrayOf(other);
  return mine && theirs && *mine == *theirs ? YES : NO;
}
// The hash is the count, as for dictionaries, which keeps it consistent with isEqual:.
unsigned long arrayHash(id self, SEL) { return arrayCount(self, nullptr); }
id arrayCopy(id self, SEL, void*) {
  // Same copy rule as dictionaries: an immutable array is retained and returned, while a mutable
  // one is snapshotted into a new NSArray.
  if (!isKindOf(self, gMutableArray)) return retain(self);
  return make(gArray, arrayFrom(self).value_or(Array())).take();
}
id arrayMutableCopy(id self, SEL, void*) {
  return make(gMutableArray, arrayFrom(self).value_or(Array())).take();
}
// Changes of a mutable array. Nil, or an index beyond the end, changes nothing (logged).
ValueBox<Array>* changedArray(id self, const char* selectorName, id object, bool needsObject) {
  // Gives null for a receiver that is not a mutable array. Removals pass needsObject as false,
  // because their nil object is not a member.
  auto* box = mutableBoxOf<Array>(self, gMutableArray);
  if (box && needsObject && !object) {
    logFoundationError(std::string("-[NSMutableArray ") + selectorName +
                       "]: nil cannot be a member; the array is unchanged");
    return nullptr;
  }
  return box;
}
bool indexWithin(const Array& array, unsigned long index, std::size_t limit,
                 const char* selectorName) {
  // `limit` is size + 1 where the end position is allowed (insert, subscript set) and size where
  // it is not (removal). Example with 3 members: insert at 3 appends, while insert at 4 logs.
  if (index < limit) return true;
  logFoundationError(std::string("-[NSMutableArray ") + selectorName + "]: index " +
                     std::to_string(index) + " beyond the " + std::to_string(array.size()) +
                     " objects; the array is unchanged");
  return false;
}
void arrayAddObject(id self, SEL, id object) {
  if (auto* box = changedArray(self, "addObject:", object, true)) {
    // Each successful change increments the box's mutation count, which a fast enumeration in
    // progress watches.
    box->value.push_back(valueFrom(object));
    ++box->mutations;
  }
}
void arrayInsertObject(id self, SEL, id object, unsigned long index) {
  auto* box = changedArray(self, "insertObject:atIndex:", object, true);
  if (!box || !indexWithin(box->value, index, box->value.size() + 1, "insertObject:atIndex:")) {
    return;
  }
  // The index is converted to a signed offset for iterator arithmetic; indexWithin has already
  // bounded it by size.
  box->value.insert(box->value.begin() + static_cast<long>(index), valueFrom(object));
  ++box->mutations;
}
void arrayRemoveObjectAtIndex(id self, SEL, unsigned long index) {
  auto* box = changedArray(self, "removeObjectAtIndex:", nil, false);
  // Only an existing member can be removed, so the limit is the size itself.
  if (!box || !indexWithin(box->value, index, box->value.size(), "removeObjectAtIndex:")) return;
  box->value.erase(box->value.begin() + static_cast<long>(index));
  ++box->mutations;
}
void arrayRemoveAll(id self, SEL) {
  // Clearing an already empty array still counts as a change.
  if (auto* box = changedArray(self, "removeAllObjects", nil, false)) {
    box->value.clear();
    ++box->mutations;
  }
}
// array[index] = object: replaces the member, or adds one at the end.
void arraySetObjectAtIndexedSubscript(id self, SEL, id object, unsigned long index) {
  auto* box = changedArray(self, "setObject:atIndexedSubscript:", object, true);
  if (!box ||
      !indexWithin(box->value, index, box->value.size() + 1, "setObject:atIndexedSubscript:")) {
    return;
  }
  // An index equal to the size appends. Example: on 2 members, array[2] = x gives 3 members, while
  // array[3] = x is refused.
  if (index == box->value.size()) {
    box->value.push_back(valueFrom(object));
  } else {
    box->value[index] = valueFrom(object);
  }
  ++box->mutations;
}

}  // namespace

// Each accessor returns its global, which is Nil before registerCollectionClasses runs.
Class NSDictionaryClass() { return gDictionary; }
Class NSMutableDictionaryClass() { return gMutableDictionary; }
Class NSArrayClass() { return gArray; }
Class NSMutableArrayClass() { return gMutableArray; }

StrongRef makeDictionary(Dictionary dictionary, bool isMutable) {
  // `isMutable` only picks the class; the value is moved in either way.
  return make(isMutable ? gMutableDictionary : gDictionary, std::move(dictionary));
}
// Always makes an immutable NSArray.
StrongRef makeArray(Array array) { return make(gArray, std::move(array)); }

std::optional<Dictionary> dictionaryFrom(id object) {
  // Copies the value out. Nil or an object of another class gives nothing.
  if (const Dictionary* dictionary = dictionaryOf(object)) return *dictionary;
  return std::nullopt;
}

std::optional<Array> arrayFrom(id object) {
  if (const Array* array = arrayOf(object)) return *array;
  return std::nullopt;
}

// One exported symbol per class, so compiled Objective-C that names these classes links against
// this library.
ORVANTA_OBJC_CLASS_SYMBOL(NSDictionary);
ORVANTA_OBJC_CLASS_SYMBOL(NSMutableDictionary);
ORVANTA_OBJC_CLASS_SYMBOL(NSArray);
ORVANTA_OBJC_CLASS_SYMBOL(NSMutableArray);

// Each mutable class is registered after its immutable superclass, because registerClass needs the
// superclass to exist already. The first table holds instance methods and the second holds class
// methods.
void registerCollectionClasses() {
  // Subscript reads share their implementation with the named method: objectForKeyedSubscript:
  // uses dictionaryObjectForKey, and objectAtIndexedSubscript: uses arrayObjectAtIndex.
  gDictionary =
      registerClass({"NSDictionary",
                     "NSObject",
                     {
                         method("init", &dictionaryInit),
                         method("objectForKey:", &dictionaryObjectForKey),
                         method("objectForKeyedSubscript:", &dictionaryObjectForKey),
                         method("count", &dictionaryCount),
                         method("allKeys", &dictionaryAllKeys),
                         method("countByEnumeratingWithState:objects:count:", &dictionaryEnumerate),
                         method("isEqual:", &dictionaryIsEqual),
                         method("isEqualToDictionary:", &dictionaryIsEqual),
                         method("hash", &dictionaryHash),
                         method("copyWithZone:", &dictionaryCopy),
                         method("mutableCopyWithZone:", &dictionaryMutableCopy),
                         method("description", &dictionaryDescription),
                     },
                     {
                         method("dictionary", &dictionaryEmpty),
                         method("dictionaryWithObjects:forKeys:count:", &dictionaryWithObjects),
                     }});
  gMutableDictionary = registerClass(
      {"NSMutableDictionary",
       "NSDictionary",
       {
           method("setObject:forKey:", &dictionarySetObject),
           method("setObject:forKeyedSubscript:", &dictionarySetObjectForKeyedSubscript),
           method("removeObjectForKey:", &dictionaryRemoveObject),
           method("removeAllObjects", &dictionaryRemoveAll),
       }});
  gArray = registerClass({"NSArray",
                          "NSObject",
                          {
                              method("init", &arrayInit),
                              method("count", &arrayCount),
                              method("objectAtIndex:", &arrayObjectAtIndex),
                              method("objectAtIndexedSubscript:", &arrayObjectAtIndex),
                              method("countByEnumeratingWithState:objects:count:", &arrayEnumerate),
                              method("isEqual:", &arrayIsEqual),
                              method("isEqualToArray:", &arrayIsEqual),
                              method("hash", &arrayHash),
                              method("copyWithZone:", &arrayCopy),
                              method("mutableCopyWithZone:", &arrayMutableCopy),
                              method("description", &arrayDescription),
                          },
                          {
                              method("array", &arrayEmpty),
                              method("arrayWithObjects:count:", &arrayWithObjects),
                          }});
  gMutableArray =
      registerClass({"NSMutableArray",
                     "NSArray",
                     {
                         method("addObject:", &arrayAddObject),
                         method("insertObject:atIndex:", &arrayInsertObject),
                         method("removeObjectAtIndex:", &arrayRemoveObjectAtIndex),
                         method("removeAllObjects", &arrayRemoveAll),
                         method("setObject:atIndexedSubscript:", &arraySetObjectAtIndexedSubscript),
                     }});
}

}  // namespace platform::objc
