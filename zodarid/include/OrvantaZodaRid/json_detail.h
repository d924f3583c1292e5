// The inner workings of OrvantaZodaRid/json.h, which includes this header: key texts, the stored
// form of values of any type and the casts of list and dictionary elements. Not for direct use.
#pragma once

#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/foundation/number.h"
#include "platform/foundation/value.h"

namespace zodarid {

// Declared with their contracts in json.h.
template <typename T>
struct JSONValueType;
template <typename T>
std::optional<T> conditionalCast(const platform::Value& anyValue);

namespace detail {

// What JSONValueTypeConforming means (json.h): a JSONValueType<T> with both operations.
template <typename T>
concept ConformsToJSONValueType = requires(const platform::Value& anyValue) {
  { JSONValueType<T>::jsonDefaultValue() } -> std::convertible_to<T>;
  { JSONValueType<T>::init(anyValue) } -> std::same_as<std::optional<T>>;
};

// The text of a key: the key itself, or its raw value.
template <typename K>
std::string jsonKey(const K& key) {
  if constexpr (std::convertible_to<const K&, std::string_view>) {
    return std::string(std::string_view(key));
  } else if constexpr (requires { key.rawValue; }) {
    return std::string(std::string_view(key.rawValue));
  } else {
    return std::string(std::string_view(rawValue(key)));
  }
}

// The platform's test for a boolean number: the same value and type encoding as the reference
// true or false number.
bool isBooleanNumber(const platform::NSNumber& number);

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsStringMap : std::false_type {};
template <typename T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};

// The stored form of a value of any type: the platform's own kinds as they are, anything else an
// opaque object holding a copy of the value.
template <typename T>
platform::Value anyValue(const T& value) {
  if constexpr (std::is_same_v<T, platform::Value>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> ||
                       std::is_convertible_v<const T&, std::string_view> ||
                       std::is_same_v<T, platform::Data> || std::is_same_v<T, platform::Date> ||
                       std::is_same_v<T, platform::Array> ||
                       std::is_same_v<T, platform::Dictionary>) {
    return platform::Value(value);
  } else if constexpr (std::is_same_v<T, platform::NSNumber>) {
    return value.value();
  } else if constexpr (IsVector<T>::value) {
    platform::Array list;
    list.reserve(value.size());
    for (const auto& element : value) list.push_back(anyValue(element));
    return platform::Value(std::move(list));
  } else if constexpr (IsStringMap<T>::value) {
    platform::Dictionary dictionary;
    for (const auto& [key, element] : value) dictionary.set(key, anyValue(element));
    return platform::Value(std::move(dictionary));
  } else {
    return platform::Value(platform::Object{std::make_shared<const T>(value), typeid(T).name(),
                                            std::string("<") + typeid(T).name() + ">"});
  }
}

// How one element of a list or dictionary casts to T: a stored object holding exactly a T, else
// T's own conversion.
template <typename T>
std::optional<T> castElement(const platform::Value& element) {
  if constexpr (std::is_same_v<T, platform::Value>) {
    return element;
  } else {
    if (auto exact = conditionalCast<T>(element)) return exact;
    if constexpr (ConformsToJSONValueType<T>) {
      return JSONValueType<T>::init(element);
    } else {
      return std::nullopt;
    }
  }
}

}  // namespace detail

}  // namespace zodarid
