// The platform's JSON decoder: C++ values decoded from JSON text.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/json.h"
#include "platform/foundation/value.h"

namespace platform {

// Why decoding failed: the kind, the path of keys and indexes ("Index 2") from the top to the
// value, a debug text and, for unreadable JSON, the reader's error. Immutable value.
struct DecodingError {
  enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };
  Kind kind = Kind::dataCorrupted;
  std::vector<std::string> codingPath;
  std::string debugDescription;
  std::optional<Error> underlyingError;

  // "<kind>(codingPath: [a, Index 0], debugDescription: <text>)".
  std::string description() const;
  // The platform error object: NSCocoaErrorDomain with NSCoderValueNotFoundError (missing key or
  // value) or NSCoderReadCorruptError (wrong type, bad data), the debug description and the
  // platform's localized text.
  Error nsError() const;
};

class Decoder;

// A type decodes itself when it has `static std::optional<T> decode(platform::Decoder&)`, which
// reads its members through the decoder and returns nothing when one of them failed.
template <typename T>
concept SelfDecodable = requires(Decoder& decoder) {
  { T::decode(decoder) } -> std::same_as<std::optional<T>>;
};

// One JSON value being decoded and its place in the document. Text, booleans, integers (within
// their range; an integral double counts), floating numbers, std::optional, std::vector,
// std::map with text keys (from a dictionary), std::shared_ptr of a decodable type, Value and
// SelfDecodable types decode. The first failure of a whole decode is kept. Used on one thread.
class Decoder {
 public:
  // The value itself as T; nothing (the failure recorded) when it does not fit.
  template <typename T>
  std::optional<T> decode();
  // The member `key` of this dictionary as T. A missing member fails with keyNotFound and a null
  // one with valueNotFound, except for T = std::optional<U>, where both give an empty optional.
  template <typename T>
  std::optional<T> decode(std::string_view key);

  // Whether this is a dictionary holding `key`.
  bool contains(std::string_view key) const;
  const Value& value() const { return value_; }
  const std::vector<std::string>& codingPath() const { return path_; }
  // Records a dataCorrupted failure at this value, for a type's own checks.
  void fail(std::string debugDescription) {
    record(DecodingError::Kind::dataCorrupted, std::move(debugDescription));
  }
  // Records a dataCorrupted failure at the member `key`: a member that decoded but holds a value
  // the type refuses.
  void failForKey(std::string_view key, std::string debugDescription) {
    child(value_, std::string(key)).fail(std::move(debugDescription));
  }
  // Whether a failure has been recorded anywhere in this decode.
  bool failed() const { return error_->has_value(); }

 private:
  friend struct JSONDecoder;
  Decoder(const Value& value, std::vector<std::string> path, std::optional<DecodingError>* error)
      : value_(value), path_(std::move(path)), error_(error) {}

  void record(DecodingError::Kind kind, std::string debugDescription);
  void typeMismatch(const char* expected);
  Decoder child(const Value& value, std::string component) const {
    std::vector<std::string> path = path_;
    path.push_back(std::move(component));
    return Decoder(value, std::move(path), error_);
  }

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

  const Value& value_;
  std::vector<std::string> path_;
  std::optional<DecodingError>* error_;
};

// Decodes C++ values from JSON text. Holds no state; safe from any thread.
struct JSONDecoder {
  // The T decoded from the JSON `data`; nothing on failure, with the reason in `error` when given
  // (dataCorrupted with the reader's error for text that is not JSON).
  template <typename T>
  std::optional<T> decode(std::string_view data, DecodingError* error = nullptr) const {
    std::optional<DecodingError> failure;
    Error readError;
    std::optional<Value> root =
        JSONSerialization::jsonObject(data, JSONSerialization::fragmentsAllowed, &readError);
    std::optional<T> result;
    if (!root) {
      failure = DecodingError{
          DecodingError::Kind::dataCorrupted, {}, "The given data was not valid JSON.", readError};
    } else {
      Decoder decoder(*root, {}, &failure);
      result = decoder.decode<T>();
    }
    if (!result && error) {
      *error = failure ? std::move(*failure)
                       : DecodingError{DecodingError::Kind::dataCorrupted,
                                       {},
                                       "The data could not be decoded.",
                                       std::nullopt};
    }
    return result;
  }
  template <typename T>
  std::optional<T> decode(const Data& data, DecodingError* error = nullptr) const {
    return decode<T>(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                     error);
  }
  // The T decoded from a value the JSON reader already produced; failures as above.
  template <typename T>
  std::optional<T> decodeValue(const Value& root, DecodingError* error = nullptr) const {
    std::optional<DecodingError> failure;
    Decoder decoder(root, {}, &failure);
    std::optional<T> result = decoder.decode<T>();
    if (!result && error) {
      *error = failure ? std::move(*failure)
                       : DecodingError{DecodingError::Kind::dataCorrupted,
                                       {},
                                       "The data could not be decoded.",
                                       std::nullopt};
    }
    return result;
  }
};

template <typename T>
std::optional<T> Decoder::decode() {
  if constexpr (IsOptional<T>::value) {
    if (value_.isNull()) return T{};
    auto inner = decode<typename T::value_type>();
    if (!inner) return std::nullopt;
    return T{std::move(*inner)};
  } else if constexpr (std::is_same_v<T, Value>) {
    return value_;
  } else {
    if (value_.isNull()) {
      record(DecodingError::Kind::valueNotFound, "Expected a value but found null instead.");
      return std::nullopt;
    }
    if constexpr (std::is_same_v<T, std::string>) {
      if (const auto* text = value_.asString()) return *text;
      typeMismatch("String");
    } else if constexpr (std::is_same_v<T, bool>) {
      if (const auto* flag = value_.asBool()) return *flag;
      typeMismatch("Bool");
    } else if constexpr (std::is_integral_v<T>) {
      if (auto i = value_.asInt64(); i && std::in_range<T>(*i)) return static_cast<T>(*i);
      if (auto u = value_.asUInt64(); u && std::in_range<T>(*u)) return static_cast<T>(*u);
      if (const double* d = value_.asDouble();
          d && std::trunc(*d) == *d && *d >= -9.2e18 && *d <= 9.2e18) {
        // An integral double inside the range is taken as the integer it stands for.
        const auto whole = static_cast<long long>(*d);
        if (std::in_range<T>(whole)) return static_cast<T>(whole);
      }
      if (value_.isNumber()) {
        fail("Parsed JSON number does not fit in the integer type.");
      } else {
        typeMismatch("Int");
      }
    } else if constexpr (std::is_floating_point_v<T>) {
      if (auto d = value_.asNumber()) {
        // A narrower type takes only the numbers inside its range (a conversion beyond it has
        // no defined result).
        if (!std::isfinite(*d) || std::fabs(*d) <= std::numeric_limits<T>::max()) {
          return static_cast<T>(*d);
        }
        fail("Parsed JSON number does not fit in the floating type.");
      } else {
        typeMismatch("Double");
      }
    } else if constexpr (IsVector<T>::value) {
      const Array* array = value_.asArray();
      if (!array) {
        typeMismatch("Array");
        return std::nullopt;
      }
      T result;
      result.reserve(array->size());
      for (std::size_t i = 0; i < array->size(); ++i) {
        auto element = child((*array)[i], "Index " + std::to_string(i))
                           .template decode<typename T::value_type>();
        if (!element) return std::nullopt;
        result.push_back(std::move(*element));
      }
      return result;
    } else if constexpr (IsMap<T>::value) {
      const Dictionary* dictionary = value_.asDictionary();
      if (!dictionary) {
        typeMismatch("Dictionary");
        return std::nullopt;
      }
      T result;
      for (const auto& [key, member] : *dictionary) {
        auto element = child(member, key).template decode<typename T::mapped_type>();
        if (!element) return std::nullopt;
        result.insert_or_assign(key, std::move(*element));
      }
      return result;
    } else if constexpr (IsShared<T>::value) {
      auto object = decode<typename T::element_type>();
      if (!object) return std::nullopt;
      return std::make_shared<typename T::element_type>(std::move(*object));
    } else {
      static_assert(SelfDecodable<T>, "T is not decodable");
      std::optional<T> result = T::decode(*this);
      if (!result && !failed()) fail("The value could not be decoded.");
      return result;
    }
    return std::nullopt;
  }
}

template <typename T>
std::optional<T> Decoder::decode(std::string_view key) {
  const Dictionary* dictionary = value_.asDictionary();
  if (!dictionary) {
    typeMismatch("Dictionary");
    return std::nullopt;
  }
  const Value* member = dictionary->find(key);
  if (!member) {
    if constexpr (IsOptional<T>::value) return T{};
    record(DecodingError::Kind::keyNotFound,
           "No value associated with key \"" + std::string(key) + "\".");
    return std::nullopt;
  }
  return child(*member, std::string(key)).template decode<T>();
}

}  // namespace platform
