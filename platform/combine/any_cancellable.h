// A subscription's cancellation token.
#pragma once

#include <functional>

namespace platform {

// Cancels a subscription when cancel() is called or when the token is destroyed, whichever comes
// first; cancelling twice does nothing. Move-only; one thread at a time may use one token.
class AnyCancellable {
 public:
  // A token that cancels nothing.
  AnyCancellable() = default;
  // A token that calls `cancel` once, on cancel() or destruction.
  explicit AnyCancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  AnyCancellable(AnyCancellable&& other) noexcept;
  AnyCancellable& operator=(AnyCancellable&& other) noexcept;
  AnyCancellable(const AnyCancellable&) = delete;
  AnyCancellable& operator=(const AnyCancellable&) = delete;
  ~AnyCancellable() { cancel(); }

  // Ends the subscription: once this returns, no new delivery to it begins.
  void cancel();

 private:
  std::function<void()> cancel_;
};

}  // namespace platform
