// Publishers of values that never fail, and the subject that sends them.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/combine/any_cancellable.h"

namespace platform {

// Something that can be subscribed to for values of type Output. It never fails and never
// finishes. Safe to subscribe to from any thread.
template <typename Output>
class Publisher {
 public:
  virtual ~Publisher() = default;

  // Subscribes `receiveValue`: it is called with each value sent after this returns (values sent
  // earlier are not replayed), on the sending thread, until the returned token is cancelled or
  // destroyed. A delivery already running on another thread when the token is cancelled may still
  // finish. `receiveValue` may subscribe or cancel, on this publisher too.
  [[nodiscard]] virtual AnyCancellable sink(std::function<void(const Output&)> receiveValue) = 0;
};

// A publisher whose owner sends the values: each send() reaches the subscribers present when it
// starts, in the order they subscribed. sink(), send() and cancelling are safe from any thread; a
// subscriber sees the values of one sending thread in the order they were sent. Tokens may outlive
// the subject.
template <typename Output>
class PassthroughSubject final : public Publisher<Output> {
 public:
  PassthroughSubject() : state_(std::make_shared<State>()) {}
  PassthroughSubject(const PassthroughSubject&) = delete;
  PassthroughSubject& operator=(const PassthroughSubject&) = delete;

  [[nodiscard]] AnyCancellable sink(std::function<void(const Output&)> receiveValue) override {
    auto subscriber = std::make_shared<Subscriber>(std::move(receiveValue));
    {
      std::lock_guard lock(state_->mutex);
      auto next = std::make_shared<List>(*state_->subscribers);
      next->push_back(subscriber);
      state_->subscribers = std::move(next);
    }
    return AnyCancellable([weakState = std::weak_ptr<State>(state_),
                           weakSubscriber = std::weak_ptr<Subscriber>(subscriber)] {
      auto subscriber = weakSubscriber.lock();
      if (!subscriber) return;
      subscriber->active = false;
      auto state = weakState.lock();
      if (!state) return;
      std::lock_guard lock(state->mutex);
      auto next = std::make_shared<List>(*state->subscribers);
      std::erase(*next, subscriber);
      state->subscribers = std::move(next);
    });
  }

  // Hands `value` to every current subscriber, one after the other, on the calling thread.
  void send(const Output& value) {
    std::shared_ptr<const List> subscribers;
    {
      std::lock_guard lock(state_->mutex);
      subscribers = state_->subscribers;
    }
    for (const auto& subscriber : *subscribers) {
      if (subscriber->active) subscriber->receiveValue(value);
    }
  }

 private:
  struct Subscriber {
    explicit Subscriber(std::function<void(const Output&)> receive)
        : receiveValue(std::move(receive)) {}
    const std::function<void(const Output&)> receiveValue;
    std::atomic<bool> active{true};
  };
  using List = std::vector<std::shared_ptr<Subscriber>>;
  // The subscriber list is replaced, never changed in place, so send() walks a snapshot without
  // holding the lock.
  struct State {
    std::mutex mutex;
    std::shared_ptr<const List> subscribers = std::make_shared<const List>();
  };

  std::shared_ptr<State> state_;
};

}  // namespace platform
