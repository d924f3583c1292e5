// What the root class and the bridged classes share with the runtime core; not for other users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/objc/runtime.h"

namespace platform::objc {

// Retain counts (the root class's retain and release).
void retainCountIncrement(id object);
// True when the count reached zero: the caller deallocates.
bool retainCountDecrement(id object);
std::uintptr_t retainCountValue(id object);
// Clears the weak references to `object` and drops its associated values.
void objectDeallocates(id object);
// Deletes the object's box.
void deleteBox(id object);
// Adds `object` to the innermost pool of this thread.
void autoreleaseObject(id object);
// The pool operations behind NSAutoreleasePool.
std::size_t autoreleasePoolPush();
void autoreleasePoolPop(std::size_t mark);
// Whether `object` is a compiled constant string (its layout is not the root class's header).
bool isConstantString(id object);
// Whether `object` was kept for the process (keepForProcess).
bool isKeptForProcess(id object);

// A copy of `text` that lives for the process (names and type strings handed to the runtime).
const char* keepText(const std::string& text);

// Registration, in dependency order, at the library's load.
void registerRootClasses();
void registerBlockClasses();
void registerFoundationClasses();
void registerUserNotificationsClasses();

}  // namespace platform::objc
