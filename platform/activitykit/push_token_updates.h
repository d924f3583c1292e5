// The asynchronous sequence of push-to-start token updates.
#pragma once

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>

#include "platform/foundation/value.h"

namespace platform {

class PushTokenSubscription;

// The push-to-start tokens the system hands out for one attributes type, from the moment the
// sequence was made, in order, until the system ends the sequence. Iterate it from one coroutine
// at a time; the values themselves arrive from any thread. Move-only; destroying it closes the
// sequence.
class PushTokenUpdates {
 public:
  explicit PushTokenUpdates(std::shared_ptr<PushTokenSubscription> subscription)
      : subscription_(std::move(subscription)) {}
  PushTokenUpdates(PushTokenUpdates&&) = default;
  PushTokenUpdates& operator=(PushTokenUpdates&&) = default;
  ~PushTokenUpdates();

  // Waits for the next token; nothing once the sequence has ended. Resumes on the awaiting
  // coroutine's executor.
  asio::awaitable<std::optional<Data>> next();

 private:
  std::shared_ptr<PushTokenSubscription> subscription_;
};

}  // namespace platform
