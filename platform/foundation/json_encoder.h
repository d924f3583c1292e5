// The platform's JSON encoder: C++ values encoded as JSON values and text.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/json.h"
#include "platform/foundation/value.h"

namespace platform {

// Why encoding failed: the path of keys and indexes to the refused value and a debug text.
// Immutable value.
struct EncodingError {
  std::vector<std::string> codingPath;
  std::string debugDescription;

  // "invalidValue(codingPath: [a, Index 0], debugDescription: <text>)".
  std::string description() const;
};

class Encoder;

// A type encodes itself when it has `void encode(platform::Encoder&) const`, which writes its
// members through the encoder.
template <typename T>
concept SelfEncodable = requires(const T& value, Encoder& encoder) {
  { value.encode(encoder) } -> std::same_as<void>;
};

// One JSON value being built and its place in the document. Text, booleans, integers, finite
// floating numbers, std::optional (null when empty), std::vector, std::map with text keys (a
// dictionary), std::shared_ptr of an encodable type (null when empty), Value and SelfEncodable
// types encode. The first failure of a whole encode is kept. Used on one thread.
class Encoder {
 public:
  // Writes `value` as this value.
  template <typename T>
  void encode(const T& value);
  // Makes this value a dictionary (keeping members written before) and writes `value` under
  // `key`. An empty std::optional writes nothing, so the key stays absent.
  template <typename T>
  void encode(std::string_view key, const T& value);

  const std::vector<std::string>& codingPath() const { return path_; }
  // Records a failure at this value, for a type's own checks.
  void fail(std::string debugDescription) {
    if (!error_->has_value()) *error_ = EncodingError{path_, std::move(debugDescription)};
  }
  bool failed() const { return error_->has_value(); }

 private:
  friend struct JSONEncoder;
  Encoder(Value& value, std::vector<std::string> path, std::optional<EncodingError>* error)
      : value_(value), path_(std::move(path)), error_(error) {}
  Encoder child(Value& value, std::string component) const {
    std::vector<std::string> path = path_;
    path.push_back(std::move(component));
    return Encoder(value, std::move(path), error_);
  }
  Dictionary& keyed();

  template <typename T>
  struct IsOptional : std::false_type {};
  template <typename U>
  struct IsOptional<std::optional<U>> : std::true_type {};
  template <typename T>
  struct IsVector : std::false_type {};
  template <typename U>
  struct IsVector<std::vector<U>> : std::true_type {};
  template <typename T>
  struct IsMap : std::false_type {};
  template <typename U>
  struct IsMap<std::map<std::string, U>> : std::true_type {};
  template <typename T>
  struct IsShared : std::false_type {};
  template <typename U>
  struct IsShared<std::shared_ptr<U>> : std::true_type {};

  Value& value_;
  std::vector<std::string> path_;
  std::optional<EncodingError>* error_;
};

// Encodes C++ values as JSON. Holds only its options; safe from any thread.
struct JSONEncoder {
  // JSONSerialization::WritingOptions for the text form (prettyPrinted, sortedKeys).
  unsigned outputFormatting = 0;

  // `value` as a JSON value; nothing on failure, with the reason in `error` when given.
  template <typename T>
  std::optional<Value> encodeValue(const T& value, EncodingError* error = nullptr) const {
    std::optional<EncodingError> failure;
    Value root;
    Encoder encoder(root, {}, &failure);
    encoder.encode(value);
    if (failure) {
      if (error) *error = std::move(*failure);
      return std::nullopt;
    }
    return root;
  }
  // `value` as JSON text in the platform's format; failures as above.
  template <typename T>
  std::optional<std::string> encode(const T& value, EncodingError* error = nullptr) const {
    auto root = encodeValue(value, error);
    if (!root) return std::nullopt;
    auto text =
        JSONSerialization::data(*root, outputFormatting | JSONSerialization::fragmentsAllowed);
    if (!text && error) {
      *error = EncodingError{{}, "The value could not be written as JSON."};
    }
    return text;
  }
};

template <typename T>
void Encoder::encode(const T& value) {
  if constexpr (IsOptional<T>::value) {
    if (value) {
      encode(*value);
    } else {
      value_ = Value();
    }
  } else if constexpr (IsShared<T>::value) {
    if (value) {
      encode(*value);
    } else {
      value_ = Value();
    }
  } else if constexpr (std::is_same_v<T, Value>) {
    value_ = value;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                       std::is_same_v<T, const char*>) {
    value_ = Value(std::string(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    value_ = Value(value);
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_signed_v<T>) {
      value_ = Value(static_cast<long long>(value));
    } else {
      value_ = Value(static_cast<unsigned long long>(value));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) {
      fail("Unable to encode " + std::to_string(value) + " directly in JSON.");
      return;
    }
    value_ = Value(static_cast<double>(value));
  } else if constexpr (IsVector<T>::value) {
    Array items(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      child(items[i], "Index " + std::to_string(i)).encode(value[i]);
    }
    value_ = Value(std::move(items));
  } else if constexpr (IsMap<T>::value) {
    Dictionary members;
    members.reserve(value.size());
    for (const auto& [key, member] : value) {
      Value encoded;
      child(encoded, key).encode(member);
      members.set(key, std::move(encoded));
    }
    value_ = Value(std::move(members));
  } else {
    static_assert(SelfEncodable<T>, "T is not encodable");
    value_ = Value(Dictionary{});
    value.encode(*this);
  }
}

template <typename T>
void Encoder::encode(std::string_view key, const T& value) {
  if constexpr (IsOptional<T>::value) {
    if (!value) {
      keyed();
      return;
    }
  }
  Value member;
  child(member, std::string(key)).encode(value);
  keyed().set(std::string(key), std::move(member));
}

}  // namespace platform
