// A value handed from a callback on another thread to the test that waits for it.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace platform::testing {

// The callback put()s the value (from any thread); the test polls has() while it pumps the main
// queue and then reads it with get(). Safe from any thread.
template <typename T>
class Handoff {
 public:
  void put(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  bool has() const {
    std::lock_guard lock(mutex_);
    return value_.has_value();
  }
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

}  // namespace platform::testing
