// The wrapper namespace `ovx` through which the kit attaches helpers to platform types, the
// dictionary builder, the two dispatch helpers (the callback-queue rule and mainSafeSync), and the
// digest and marker-text helpers on bytes and text. The window and view-controller helpers are in
// ui_wrappers.h.
#pragma once

#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/value.h"

namespace zodarid {

// A type takes part in the wrapper namespace when this trait holds for it (it "conforms").
template <typename T>
struct OVComponent : std::false_type {};
template <>
struct OVComponent<platform::Data> : std::true_type {};
template <>
struct OVComponent<std::string> : std::true_type {};
template <>
struct OVComponent<platform::DispatchQueue> : std::true_type {};

template <typename T>
concept OVComponentType = OVComponent<T>::value;

// A key-value type taking part in the wrapper namespace, with its Key and Value types.
template <typename T>
struct OVKeyValueComponent : std::false_type {};
template <typename K, typename V, typename Hash, typename Equal, typename Allocator>
struct OVKeyValueComponent<std::unordered_map<K, V, Hash, Equal, Allocator>> : std::true_type {
  using Key = K;
  using Value = V;
};
template <>
struct OVKeyValueComponent<platform::Dictionary> : std::true_type {
  using Key = std::string;
  using Value = platform::Value;
};

template <typename T>
concept OVKeyValueComponentType = OVKeyValueComponent<T>::value;

namespace internal {
// The MD5 digest of `bytes` as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);
// The same for text, or "" when `text` is not valid UTF-8.
std::string md5HexOfText(std::string_view text);
}  // namespace internal

// Holds one value of a participating type and carries the kit's helpers for it. Made only by
// ovx(); a small value, made on each access. Safe to use on the thread that made it.
template <OVComponentType Base>
class OVComponentWrapper {
 public:
  // The wrapped value.
  const Base& base() const { return base_; }

  // The MD5 digest of the bytes as 32 lower-case hexadecimal digits, two per digest byte in
  // digest order.
  std::string md5() const requires std::is_same_v<Base, platform::Data> {
    return internal::md5Hex(
        std::string_view(reinterpret_cast<const char*>(base_.data()), base_.size()));
  }
  // The MD5 digest of the text's UTF-8 bytes the same way; "" when the text is not valid UTF-8.
  std::string md5() const requires std::is_same_v<Base, std::string> {
    return internal::md5HexOfText(base_);
  }
  // The fixed marker texts "void" and "unset".
  static std::string voidValue() requires std::is_same_v<Base, std::string> { return "void"; }
  static std::string unsetValue() requires std::is_same_v<Base, std::string> { return "unset"; }

 protected:
  explicit OVComponentWrapper(Base base) : base_(std::move(base)) {}

 private:
  template <OVComponentType T>
  requires(!std::is_same_v<T, platform::DispatchQueue>) friend OVComponentWrapper<T> ovx(
      const T& value);

  Base base_;
};

// The wrapper over a dispatch queue: a strong reference to the queue (serial queues are kept
// alive; the main and global queues live for the process). Copies may be used on any thread.
template <>
class OVComponentWrapper<platform::DispatchQueue> {
 public:
  // The wrapped queue.
  platform::DispatchQueue& base() const { return *base_; }

  // Hands `work` over by the callback-queue rule: it runs at once on the calling thread when the
  // wrapped queue is the main queue itself and the caller is on the main thread; otherwise it is
  // submitted asynchronously to the wrapped queue and this returns without waiting.
  void safeAsync(platform::Work work) const;

  // Runs `work` on the main thread and returns its result: at once when the caller is the main
  // thread, else synchronously on the main queue while the caller waits (the main thread must be
  // pumping its run loop). An exception thrown by `work` reaches the caller unchanged.
  template <typename F>
  static std::decay_t<std::invoke_result_t<F&>> mainSafeSync(F&& work);

 protected:
  explicit OVComponentWrapper(platform::DispatchQueue& queue)
      : owner_(queue.weak_from_this().lock()), base_(&queue) {}

 private:
  friend OVComponentWrapper ovx(platform::DispatchQueue& queue);

  std::shared_ptr<platform::DispatchQueue> owner_;  // empty for the process-long queues
  platform::DispatchQueue* base_;
};

// Holds one value of a key-value type and carries the kit's helpers for it. Made only by ovx().
template <typename Base, typename Key, typename Value>
class OVKeyValueComponentWrapper {
 public:
  // The wrapped value.
  const Base& base() const { return base_; }

  // A dictionary holding the pairs of `fromUniqueKeysWithValues` in sequence order; a pair whose
  // key is already present replaces the earlier value, so the last pair for a key wins.
  template <typename Pairs>
  static Base make(const Pairs& fromUniqueKeysWithValues) {
    Base result;
    for (const auto& [key, value] : fromUniqueKeysWithValues) store(result, key, value);
    return result;
  }
  static Base make(std::initializer_list<std::pair<Key, Value>> fromUniqueKeysWithValues) {
    return make<std::initializer_list<std::pair<Key, Value>>>(fromUniqueKeysWithValues);
  }

 protected:
  explicit OVKeyValueComponentWrapper(Base base) : base_(std::move(base)) {}

 private:
  template <OVKeyValueComponentType T>
  friend auto ovx(const T& value);

  template <typename K, typename V>
  static void store(Base& dictionary, const K& key, const V& value) {
    if constexpr (std::is_same_v<Base, platform::Dictionary>) {
      dictionary.set(Key(key), Value(value));
    } else {
      dictionary.insert_or_assign(Key(key), Value(value));
    }
  }

  Base base_;
};

// `ovx` on a value: a new wrapper holding a copy of the value (or, for a queue, a reference).
template <OVComponentType T>
requires(!std::is_same_v<T, platform::DispatchQueue>) OVComponentWrapper<T> ovx(const T& value) {
  return OVComponentWrapper<T>(value);
}
inline OVComponentWrapper<platform::DispatchQueue> ovx(platform::DispatchQueue& queue) {
  return OVComponentWrapper<platform::DispatchQueue>(queue);
}
template <OVKeyValueComponentType T>
auto ovx(const T& value) {
  using Traits = OVKeyValueComponent<T>;
  return OVKeyValueComponentWrapper<T, typename Traits::Key, typename Traits::Value>(value);
}

// `ovx` on a type: the wrapper type, through which the static helpers are called, e.g.
// ovx_t<platform::DispatchQueue>::mainSafeSync(...). No object is made.
template <typename T>
struct OVXType;
template <OVComponentType T>
struct OVXType<T> {
  using type = OVComponentWrapper<T>;
};
template <OVKeyValueComponentType T>
struct OVXType<T> {
  using type = OVKeyValueComponentWrapper<T, typename OVKeyValueComponent<T>::Key,
                                          typename OVKeyValueComponent<T>::Value>;
};
template <typename T>
using ovx_t = typename OVXType<T>::type;

template <typename F>
std::decay_t<std::invoke_result_t<F&>> OVComponentWrapper<platform::DispatchQueue>::mainSafeSync(
    F&& work) {
  using R = std::decay_t<std::invoke_result_t<F&>>;
  if (platform::isMainThread()) return work();
  std::exception_ptr failure;
  if constexpr (std::is_void_v<R>) {
    platform::DispatchQueue::main().sync([&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<R> result;
    platform::DispatchQueue::main().sync([&] {
      try {
        result.emplace(work());
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

}  // namespace zodarid
