// The process's notification centre: named in-app broadcasts (not user notifications).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/operation_queue.h"
#include "platform/foundation/value.h"

namespace platform {

// One broadcast: its name, the object that sent it (compared by address only) and extra values.
struct Notification {
  std::string name;
  const void* object = nullptr;
  Dictionary userInfo;
};

// What addObserver() returns: keep it to remove the observer later. Opaque.
class NotificationObserver {
 public:
  virtual ~NotificationObserver() = default;
};

// Hands each posted notification to the observers registered for it. The centre keeps every
// observer until removeObserver() (an observer's block should hold its owner weakly). All
// operations are safe from any thread; no lock is held while a block runs.
class NotificationCenter {
 public:
  using Block = std::function<void(const Notification&)>;

  // The process's default centre.
  static NotificationCenter& defaultCenter();

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // Registers `block` for notifications named `forName` (nothing: every name) sent by `object`
  // (nullptr: any sender). With a `queue` the block runs there (at once when the poster already
  // runs on that queue, else added to it: the poster does not wait); without one it runs on the
  // posting thread before post() returns.
  std::shared_ptr<NotificationObserver> addObserver(std::optional<std::string> forName,
                                                    const void* object, OperationQueue* queue,
                                                    Block block);
  // Stops `observer`'s deliveries (one that a post already under way took may still come);
  // unknown observers are ignored.
  void removeObserver(const std::shared_ptr<NotificationObserver>& observer);

  // Delivers a notification to the observers registered at this moment, in the order they
  // registered.
  void post(const Notification& notification);
  void post(std::string name, const void* object = nullptr, Dictionary userInfo = {});

 private:
  struct Registration;
  mutable std::mutex mutex_;  // guards registrations_
  std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace platform
