// The outcome of an operation that can fail.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace zodarid {

// Either a value of T or an error of E. A plain value: copy or move it between threads.
template <typename T, typename E>
class Result {
 public:
  Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : storage_(std::in_place_index<1>, std::move(error)) {}

  // Whether the operation succeeded.
  bool hasValue() const { return storage_.index() == 0; }
  explicit operator bool() const { return hasValue(); }

  // The value; only when hasValue().
  T& value() & {
    assert(hasValue());
    return *std::get_if<0>(&storage_);
  }
  const T& value() const& {
    assert(hasValue());
    return *std::get_if<0>(&storage_);
  }
  T&& value() && {
    assert(hasValue());
    return std::move(*std::get_if<0>(&storage_));
  }
  // The error; only when !hasValue().
  const E& error() const& {
    assert(!hasValue());
    return *std::get_if<1>(&storage_);
  }
  E&& error() && {
    assert(!hasValue());
    return std::move(*std::get_if<1>(&storage_));
  }

 private:
  std::variant<T, E> storage_;
};

}  // namespace zodarid
