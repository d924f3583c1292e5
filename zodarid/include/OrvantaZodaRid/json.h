// The kit's JSON value model: typed reads that never fail, and JSON text operations.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "OrvantaZodaRid/any_error.h"
#include "OrvantaZodaRid/json_detail.h"
#include "OrvantaZodaRid/result.h"
#include "platform/foundation/number.h"
#include "platform/foundation/value.h"

namespace zodarid {

class JSON;

// The contract of a type that JSON reads: a specialisation with
//   static T jsonDefaultValue();                                   // what a defaulted read gives
//   static std::optional<T> init(const platform::Value& anyValue);  // the value, or nothing
// The kit provides it for std::string, bool, long, long long (64-bit integers), double,
// platform::NSNumber, std::vector<T>, platform::Array, std::map<std::string, T>,
// platform::Dictionary and JSON. A host type may specialise it; `conditionalCast` is the default
// `init`: it accepts only a stored value of exactly that type.
template <typename T>
struct JSONValueType;

template <typename T>
concept JSONValueTypeConforming = detail::ConformsToJSONValueType<T>;

// A key given as an enumeration with text raw values: a type with a text member `rawValue`, or
// one for which a function `rawValue(key)` returning text is found by argument-dependent lookup.
template <typename K>
concept RawTextKey = requires(const K& key) {
  { key.rawValue } -> std::convertible_to<std::string_view>;
}
|| requires(const K& key) {
  { rawValue(key) } -> std::convertible_to<std::string_view>;
};

template <typename K>
concept JSONKey = std::convertible_to<const K&, std::string_view> || RawTextKey<K>;

// The conditional cast to T of a stored value that is not one of the platform's kinds: the value
// when the stored object holds exactly a T, else nothing.
template <typename T>
std::optional<T> conditionalCast(const platform::Value& anyValue) {
  if constexpr (std::is_same_v<T, platform::Value>) {
    return anyValue;
  } else {
    const platform::Object* object = anyValue.asObject();
    if (!object || object->typeName != typeid(T).name()) return std::nullopt;
    return *static_cast<const T*>(object->pointer.get());
  }
}

// A dictionary from text keys to values of any kind, as the platform's JSON reader makes it or the
// host app builds it, with typed reads that never fail: the optional forms give nothing and the
// defaulted forms the type's jsonDefaultValue when a key is missing or its value does not convert.
// A value type: copies are independent. Not synchronised: one thread may change a value while no
// other uses it.
class JSON {
 public:
  JSON() = default;
  // Wraps `dictionary` unchanged.
  explicit JSON(platform::Dictionary dictionary) : dictionary_(std::move(dictionary)) {}
  // From (key, value) pairs in order; a later pair for a key replaces the earlier value.
  JSON(std::initializer_list<std::pair<std::string, platform::Value>> dictionaryLiteral) {
    for (const auto& [key, value] : dictionaryLiteral) dictionary_.set(key, value);
  }

  // The wrapped dictionary.
  const platform::Dictionary& dictionary() const { return dictionary_; }
  bool isEmpty() const { return dictionary_.empty(); }

  // Stores `value` under `forKey`, or removes the key when `value` is nothing.
  template <JSONKey K>
  void setValue(std::optional<platform::Value> value, const K& forKey) {
    if (value) {
      dictionary_.set(detail::jsonKey(forKey), std::move(*value));
    } else {
      dictionary_.erase(detail::jsonKey(forKey));
    }
  }
  // Removes `forKey`, if present.
  void removeValue(std::string_view forKey) { dictionary_.erase(forKey); }

  // Typed read, optional form: the value under `key` converted by JSONValueType<T>::init, or
  // nothing when the key is missing or the value does not convert.
  template <typename T, JSONKey K>
  std::optional<T> get(const K& key) const {
    const platform::Value* stored = dictionary_.find(detail::jsonKey(key));
    if (!stored) return std::nullopt;
    return JSONValueType<T>::init(*stored);
  }
  // Typed read, defaulted form: the optional form, or JSONValueType<T>::jsonDefaultValue().
  template <typename T, JSONKey K>
  T value(const K& key) const {
    std::optional<T> found = get<T>(key);
    return found ? std::move(*found) : T(JSONValueType<T>::jsonDefaultValue());
  }
  // Typed assignment, optional form: stores the T value itself (no conversion), or removes the
  // key when `newValue` is nothing.
  template <typename T, JSONKey K>
  void assign(const K& key, std::optional<T> newValue) {
    if (newValue) {
      dictionary_.set(detail::jsonKey(key), detail::anyValue(*newValue));
    } else {
      dictionary_.erase(detail::jsonKey(key));
    }
  }
  // Typed assignment, defaulted form: stores the T value itself.
  template <typename T, JSONKey K>
  void assign(const K& key, const T& newValue) {
    dictionary_.set(detail::jsonKey(key), detail::anyValue(newValue));
  }
  // In-place update, optional form: reads the optional form, lets `change` edit it, and always
  // assigns it back (so a value that does not convert is removed).
  template <typename T, JSONKey K, typename F>
  requires std::invocable < F&, std::optional<T>
  & > void modifyOptional(const K& key, F&& change) {
    std::optional<T> current = get<T>(key);
    change(current);
    assign<T>(key, std::move(current));
  }
  // In-place update, defaulted form: reads the defaulted form, lets `change` edit it, and always
  // assigns it back (so a missing key ends up holding the changed default).
  template <typename T, JSONKey K, typename F>
  requires std::invocable<F&, T&>
  void modify(const K& key, F&& change) {
    T current = value<T>(key);
    change(current);
    assign<T>(key, current);
  }

  // The dictionary under `key` (an empty one when missing or not a dictionary) wrapped in a JSON
  // and handed to `transform`; returns its result. Exceptions of `transform` pass unchanged.
  template <JSONKey K, typename F>
  std::invoke_result_t<F&, const JSON&> map(const K& key, F&& transform) const {
    std::optional<platform::Dictionary> nested = get<platform::Dictionary>(key);
    const JSON wrapped(nested ? std::move(*nested) : platform::Dictionary());
    return transform(wrapped);
  }
  // The list under `key` as JSON values, in list order; empty when the key is missing, the value
  // is not a list, or any element is not a dictionary.
  template <JSONKey K>
  std::vector<JSON> mapArray(const K& key) const;
  // The same list, each element handed to `transform` in order; the results in that order. The
  // first exception of `transform` stops the work and passes unchanged.
  template <JSONKey K, typename F>
  std::vector<std::invoke_result_t<F&, const JSON&>> mapArray(const K& key, F&& transform) const {
    std::vector<std::invoke_result_t<F&, const JSON&>> results;
    std::vector<JSON> elements = mapArray(key);
    results.reserve(elements.size());
    for (const JSON& element : elements) results.push_back(transform(element));
    return results;
  }
  // `transform` applied to every stored value; entries whose result is nothing are left out.
  template <typename F>
  auto compactMapValues(F&& transform) const {
    using Optional = std::invoke_result_t<F&, const platform::Value&>;
    std::map<std::string, typename Optional::value_type> results;
    for (const auto& [key, stored] : dictionary_) {
      Optional mapped = transform(stored);
      if (mapped) results.emplace(key, std::move(*mapped));
    }
    return results;
  }

  friend bool operator==(const JSON& a, const JSON& b) { return a.dictionary_ == b.dictionary_; }

 private:
  platform::Dictionary dictionary_;
};

// ---- the kit's JSONValueType conformances ----

template <>
struct JSONValueType<std::string> {
  static std::string jsonDefaultValue() { return {}; }
  static std::optional<std::string> init(const platform::Value& anyValue) {
    if (const auto* text = anyValue.asString()) return *text;
    return std::nullopt;
  }
};

template <>
struct JSONValueType<bool> {
  static bool jsonDefaultValue() { return false; }
  // Only a boolean number: the integers 1 and 0 give nothing.
  static std::optional<bool> init(const platform::Value& anyValue) {
    auto number = platform::NSNumber::fromValue(anyValue);
    if (!number || !detail::isBooleanNumber(*number)) return std::nullopt;
    return number->boolValue();
  }
};

// Word-size (long) and 64-bit (long long) integers: an integer as it is; any other number object
// by its integerValue (a fraction cut off toward zero, a boolean number as 1 or 0).
template <typename Integer>
requires(std::is_same_v<Integer, long> ||
         std::is_same_v<Integer, long long>) struct JSONValueType<Integer> {
  static Integer jsonDefaultValue() { return 0; }
  static std::optional<Integer> init(const platform::Value& anyValue) {
    if (auto number = platform::NSNumber::fromValue(anyValue)) {
      return static_cast<Integer>(number->integerValue());
    }
    return std::nullopt;
  }
};

template <>
struct JSONValueType<double> {
  static double jsonDefaultValue() { return 0.0; }
  // A double as it is; any other number object by its doubleValue (a boolean as 1.0 or 0.0).
  static std::optional<double> init(const platform::Value& anyValue) {
    if (auto number = platform::NSNumber::fromValue(anyValue)) return number->doubleValue();
    return std::nullopt;
  }
};

template <>
struct JSONValueType<platform::NSNumber> {
  static platform::NSNumber jsonDefaultValue() { return platform::NSNumber(0); }
  // Any number object, boolean numbers included.
  static std::optional<platform::NSNumber> init(const platform::Value& anyValue) {
    return platform::NSNumber::fromValue(anyValue);
  }
};

template <typename Element>
struct JSONValueType<std::vector<Element>> {
  static std::vector<Element> jsonDefaultValue() { return {}; }
  // The whole list, all or nothing: one element that does not cast gives nothing.
  static std::optional<std::vector<Element>> init(const platform::Value& anyValue) {
    if (auto exact = conditionalCast<std::vector<Element>>(anyValue)) return exact;
    const platform::Array* list = anyValue.asArray();
    if (!list) return std::nullopt;
    std::vector<Element> result;
    result.reserve(list->size());
    for (const auto& element : *list) {
      auto cast = detail::castElement<Element>(element);
      if (!cast) return std::nullopt;
      result.push_back(std::move(*cast));
    }
    return result;
  }
};

template <>
struct JSONValueType<platform::Array> {
  static platform::Array jsonDefaultValue() { return {}; }
  static std::optional<platform::Array> init(const platform::Value& anyValue) {
    if (const auto* list = anyValue.asArray()) return *list;
    return std::nullopt;
  }
};

template <typename Element>
struct JSONValueType<std::map<std::string, Element>> {
  static std::map<std::string, Element> jsonDefaultValue() { return {}; }
  // The whole dictionary, entry by entry, all or nothing.
  static std::optional<std::map<std::string, Element>> init(const platform::Value& anyValue) {
    if (auto exact = conditionalCast<std::map<std::string, Element>>(anyValue)) return exact;
    const platform::Dictionary* dictionary = anyValue.asDictionary();
    if (!dictionary) return std::nullopt;
    std::map<std::string, Element> result;
    for (const auto& [key, element] : *dictionary) {
      auto cast = detail::castElement<Element>(element);
      if (!cast) return std::nullopt;
      result.emplace(key, std::move(*cast));
    }
    return result;
  }
};

template <>
struct JSONValueType<platform::Dictionary> {
  static platform::Dictionary jsonDefaultValue() { return {}; }
  static std::optional<platform::Dictionary> init(const platform::Value& anyValue) {
    if (const auto* dictionary = anyValue.asDictionary()) return *dictionary;
    return std::nullopt;
  }
};

template <>
struct JSONValueType<JSON> {
  static JSON jsonDefaultValue() { return JSON(); }
  // A stored string-keyed dictionary, wrapped; a stored JSON value is not a dictionary.
  static std::optional<JSON> init(const platform::Value& anyValue) {
    if (const auto* dictionary = anyValue.asDictionary()) return JSON(*dictionary);
    return std::nullopt;
  }
};

template <JSONKey K>
std::vector<JSON> JSON::mapArray(const K& key) const {
  std::optional<std::vector<platform::Dictionary>> list =
      get<std::vector<platform::Dictionary>>(key);
  std::vector<JSON> results;
  if (!list) return results;
  results.reserve(list->size());
  for (auto& dictionary : *list) results.emplace_back(std::move(dictionary));
  return results;
}

// Stateless JSON text operations. Safe from any thread.
struct JSONUtils {
  JSONUtils() = delete;

  // Why a JSON text operation failed. Immutable value; safe to share between threads.
  class ParseError {
   public:
    enum class Case { internalError, invalidObject, encodingError, formatError };

    // A failure of the platform's reader or writer, or one of the other cases, wrapped.
    static ParseError internalError(AnyError error) { return ParseError(std::move(error)); }
    static ParseError invalidObject() { return ParseError(Case::invalidObject); }
    static ParseError encodingError() { return ParseError(Case::encodingError); }
    static ParseError formatError() { return ParseError(Case::formatError); }

    Case kind() const { return case_; }
    // The wrapped error of internalError, else nullptr.
    const AnyError* wrapped() const { return wrapped_ ? &*wrapped_ : nullptr; }

    // "internal error: " + the wrapped error's text form, "invalid json object",
    // "utf8 encode error" or "json top level is not a dictionary".
    std::string errorDescription() const;
    std::string description() const { return errorDescription(); }
    std::string debugDescription() const { return errorDescription(); }
    std::string localizedDescription() const { return errorDescription(); }

   private:
    explicit ParseError(Case kind) : case_(kind) {}
    explicit ParseError(AnyError error) : case_(Case::internalError), wrapped_(std::move(error)) {}
    Case case_;
    std::optional<AnyError> wrapped_;
  };

  // `object` as JSON text with no writing options, or nothing on any failure.
  static std::optional<std::string> json2String(const platform::Value& object);
  // `object` as JSON text written with `options` (platform::JSONSerialization::WritingOptions).
  // Fails with invalidObject when it is no valid JSON object, else with internalError carrying the
  // writer's error or encodingError (text that is not UTF-8).
  static Result<std::string, ParseError> jsonToString(const platform::Value& object,
                                                      unsigned options);
  // The JSON `data` read with `options` (platform::JSONSerialization reading options). Fails with
  // internalError carrying the reader's error, or formatError when the top level is no dictionary.
  static Result<JSON, ParseError> parseJSON(std::string_view data, unsigned options);
  static Result<JSON, ParseError> parseJSON(const platform::Data& data, unsigned options);
};

}  // namespace zodarid
