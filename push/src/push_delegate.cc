/*
 * Keeps one process-wide weak reference to the delegate behind a mutex. set replaces it, and get
 * returns a strong pointer, or null once the delegate is gone.
 */
#include "OrvantaPushKit/push_delegate.h"

#include <mutex>

namespace pushkit {

namespace {

std::mutex gDelegateMutex;
std::weak_ptr<PushDelegate>& delegateSlot() {
  // The slot is allocated on the heap and never freed, so calls made during static destruction
  // still find it.
  static auto* slot = new std::weak_ptr<PushDelegate>;
  return *slot;
}

}  // namespace

void PushDelegateReference::set(std::weak_ptr<PushDelegate> delegate) {
  std::lock_guard lock(gDelegateMutex);
  delegateSlot() = std::move(delegate);
}

std::shared_ptr<PushDelegate> PushDelegateReference::get() {
  std::lock_guard lock(gDelegateMutex);
  return delegateSlot().lock();
}

}  // namespace pushkit
