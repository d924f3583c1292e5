/*
 * Keeps observer registrations in a mutex-guarded vector; post() copies the matching ones under
 * the lock, then runs each block outside it, directly or through the registration's operation
 * queue. The pointer addObserver() returns is the registration itself, so removeObserver() finds
 * it by address. A queued delivery captures its registration, which keeps it alive after removal
 * until the block runs.
 */
#include "platform/foundation/ns_notification_center.h"

#include <algorithm>

namespace platform {

struct NotificationCenter::Registration final : NotificationObserver {
  std::optional<std::string> name;
  const void* object = nullptr;
  OperationQueue* queue = nullptr;
  Block block;
};

OperationQueue& OperationQueue::main() {
  // Allocated once and never deleted, so no destructor runs at exit.
  static auto* queue = new OperationQueue(DispatchQueue::main());
  return *queue;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static auto* center = new NotificationCenter;
  return *center;
}

std::shared_ptr<NotificationObserver> NotificationCenter::addObserver(
    std::optional<std::string> forName, const void* object, OperationQueue* queue, Block block) {
  auto registration = std::make_shared<Registration>();
  registration->name = std::move(forName);
  registration->object = object;
  registration->queue = queue;
  registration->block = std::move(block);
  std::lock_guard lock(mutex_);
  registrations_.push_back(registration);
  return registration;
}

void NotificationCenter::removeObserver(const std::shared_ptr<NotificationObserver>& observer) {
  std::shared_ptr<Registration> removed;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto it = std::find_if(registrations_.begin(), registrations_.end(),
                         [&](const auto& r) { return r.get() == observer.get(); });
  if (it == registrations_.end()) return;
  removed = std::move(*it);
  registrations_.erase(it);
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::shared_ptr<Registration>> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& r : registrations_) {
      // An unnamed registration matches every name; a nullptr object matches any sender, and a set
      // one matches by address only.
      if (r->name && *r->name != notification.name) continue;
      if (r->object && r->object != notification.object) continue;
      matching.push_back(r);
    }
  }
  for (const auto& r : matching) {
    if (!r->queue || r->queue->isCurrent()) {
      r->block(notification);
    } else {
      // The notification is captured by value, so the queued block does not depend on the caller's
      // copy after post() returns.
      r->queue->addOperation([r, notification] { r->block(notification); });
    }
  }
}

void NotificationCenter::post(std::string name, const void* object, Dictionary userInfo) {
  post(Notification{std::move(name), object, std::move(userInfo)});
}

}  // namespace platform
