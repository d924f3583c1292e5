// Locks and lock-protected values.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/dispatch/unfair_lock.h"

namespace zodarid {

// A lock: lock() then unlock(), on the same thread. Implementations say how they may be shared.
class Lockable {
 public:
  virtual ~Lockable() = default;
  // Takes the lock, waiting while another thread holds it.
  virtual void lock() = 0;
  // Releases the lock taken by this thread.
  virtual void unlock() = 0;

  // Runs `body` with the lock held and returns its result. The lock is released before an
  // exception thrown by `body` reaches the caller. `body` must not take this lock again.
  template <typename F>
  std::invoke_result_t<F&> access(F&& body) {
    std::lock_guard<Lockable> guard(*this);
    return body();
  }
};

// The operating system's unfair lock. Its four-byte lock word lives in a heap allocation of its
// own, so it keeps one address for the life of the lock. Not recursive: in builds without NDEBUG
// a thread that takes it again, or releases it without holding it, ends the process at once with
// a message saying so. Safe to share between threads by reference; not copyable.
class UnfairLock : public Lockable {
 public:
  // A new, unlocked lock.
  UnfairLock() : unfairLock_(std::make_unique<platform::os_unfair_lock>()) {}
  UnfairLock(const UnfairLock&) = delete;
  UnfairLock& operator=(const UnfairLock&) = delete;

  void lock() final { platform::os_unfair_lock_lock(unfairLock_.get()); }
  void unlock() final { platform::os_unfair_lock_unlock(unfairLock_.get()); }
  // For helpers that expect their caller to hold the lock: ends the process with a message when
  // the calling thread does not. Like assert(), checked only in builds without NDEBUG.
  void assertHeld() const { platform::os_unfair_lock_assert_owner(unfairLock_.get()); }

 private:
  std::unique_ptr<platform::os_unfair_lock> unfairLock_;
};

// A value of T guarded by an UnfairLock of its own: every access to the value happens while the
// lock is held. Shared by reference (not copyable); safe from any thread. Callables given to
// read() and write() run with the lock held and must not use this object again.
template <typename T>
class Protected {
 public:
  // Wraps the initial value and makes the object's own lock.
  explicit Protected(T value)
      : value_(std::move(value)), accessor_(std::make_unique<UnfairLock>()) {}
  Protected(const Protected&) = delete;
  Protected& operator=(const Protected&) = delete;

  // A copy of the value, taken under the lock.
  T read() const {
    return accessor_->access([&] { return value_; });
  }
  // Runs `body` on the value (read only) under the lock and returns its result by value.
  template <typename F>
  requires std::invocable<F&, const T&> std::decay_t<std::invoke_result_t<F&, const T&>> read(
      F&& body)
  const {
    return accessor_->access([&]() -> std::decay_t<std::invoke_result_t<F&, const T&>> {
      return body(std::as_const(value_));
    });
  }
  // Runs `body` on the value for change in place under the lock and returns its result by value.
  template <typename F>
  requires std::invocable<F&, T&> std::decay_t<std::invoke_result_t<F&, T&>> write(F&& body) {
    return accessor_->access(
        [&]() -> std::decay_t<std::invoke_result_t<F&, T&>> { return body(value_); });
  }
  // Replaces the value under the lock.
  void write(T newValue) {
    accessor_->access([&] { value_ = std::move(newValue); });
  }

  // Member access through a member path of T: reading copies the member under the lock; set()
  // assigns it under the lock. A read-modify-set through these is two holds, not atomic: use
  // write() with a callable for that.
  template <typename C, typename M>
  requires std::is_base_of_v<C, T> M get(M C::*member)
  const {
    return accessor_->access([&] { return value_.*member; });
  }
  template <typename C, typename M1, typename C2, typename M2>
  requires std::is_base_of_v<C, T> && std::is_base_of_v<C2, M1> M2 get(M1 C::*outer, M2 C2::*inner)
  const {
    return accessor_->access([&] { return (value_.*outer).*inner; });
  }
  // Read-only member path: a const member function of T, called under the lock.
  template <typename C, typename R>
  requires std::is_base_of_v<C, T> std::decay_t<R> get(R (C::*getter)() const)
  const {
    return accessor_->access([&]() -> std::decay_t<R> { return (value_.*getter)(); });
  }
  template <typename C, typename M, typename V>
  requires std::is_base_of_v<C, T>
  void set(M C::*member, V&& newValue) {
    accessor_->access([&] { value_.*member = std::forward<V>(newValue); });
  }
  template <typename C, typename M1, typename C2, typename M2, typename V>
  requires std::is_base_of_v<C, T> && std::is_base_of_v<C2, M1>
  void set(M1 C::*outer, M2 C2::*inner, V&& newValue) {
    accessor_->access([&] { (value_.*outer).*inner = std::forward<V>(newValue); });
  }

  // Equal when the values are: each is read under its own lock, one after the other (the two
  // locks are never held together), so comparing an object with itself is safe.
  friend bool operator==(const Protected& a,
                         const Protected& b) requires std::equality_comparable<T> {
    const T left = a.read();
    const T right = b.read();
    return left == right;
  }

 private:
  T value_;
  std::unique_ptr<Lockable> accessor_;
};

}  // namespace zodarid

// Hashes a Protected by its value, read under the lock.
template <typename T>
requires requires(const T& value) { std::hash<T>{}(value); }
struct std::hash<zodarid::Protected<T>> {
  std::size_t operator()(const zodarid::Protected<T>& protectedValue) const {
    return std::hash<T>{}(protectedValue.read());
  }
};
