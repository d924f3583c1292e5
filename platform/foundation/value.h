// Property-list style values: what the phone's frameworks pass around as "any".
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Value;
class Dictionary;
namespace detail {
class JSONValueBuilder;  // the JSON reader's builder, which fills values in place
}  // namespace detail
using Array = std::vector<Value>;
using Data = std::vector<std::uint8_t>;

// A point in time as seconds since 1970-01-01T00:00:00Z.
struct Date {
  double secondsSince1970 = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

// Any value that is not a property-list value (an error, a URL, a task...). Equal only to itself.
struct Object {
  std::shared_ptr<const void> pointer;
  std::string typeName;     // what the value is, e.g. "URL"
  std::string description;  // how the platform prints it
  friend bool operator==(const Object& a, const Object& b) { return a.pointer == b.pointer; }
};

// Dictionary with text keys that keeps insertion order, so iteration and output are reproducible.
// Setting an existing key replaces the value in place. Not synchronised for changes: a dictionary
// being changed belongs to one thread, but one no longer changed may be read (searched included)
// from several threads at once.
class Dictionary {
 public:
  using Entry = std::pair<std::string, Value>;

  Dictionary();
  Dictionary(std::initializer_list<Entry> entries);
  // The dictionary of `entries` in their order; a repeated key keeps its last value at the
  // position of its first, as set() does.
  explicit Dictionary(std::vector<Entry> entries);
  Dictionary(const Dictionary& other);
  Dictionary(Dictionary&&) noexcept;
  Dictionary& operator=(const Dictionary& other);
  Dictionary& operator=(Dictionary&&) noexcept;
  ~Dictionary();

  // The value under `key`, or nullptr when absent.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Stores `value` under `key`, replacing an existing value (which keeps its position).
  void set(std::string key, Value value);
  // Removes `key`; returns whether it was present.
  bool erase(std::string_view key);

  std::size_t size() const;
  bool empty() const;
  auto begin() const;
  auto end() const;
  void reserve(std::size_t n);

  // Equal when both hold the same keys with equal values, in any order.
  friend bool operator==(const Dictionary& a, const Dictionary& b);

 private:
  friend class detail::JSONValueBuilder;

  std::size_t indexOf(std::string_view key) const;  // size() when absent
  // Whether a key occurs more than once among the entries (before any index is built).
  bool hasRepeatedKey() const;
  // Keeps each repeated key's last value at the position of its first.
  void mergeRepeatedKeys();

  std::vector<Entry> entries_;
  // Hash index for large dictionaries only; small ones are searched linearly. Made by the first
  // search that needs it; threads that search at once agree on one.
  struct Index;
  const Index& builtIndex() const;
  Index* takeIndex();  // the index, which this dictionary no longer holds
  void resetIndex();
  mutable std::atomic<Index*> index_{nullptr};
};

// One value: null, bool, signed or unsigned integer, double, text, bytes, date, array, dictionary
// or an opaque object. Booleans and numbers are distinct kinds. Values are copied deeply (arrays
// and dictionaries by value). Not synchronised.
class Value {
 public:
  enum class Kind {
    Null,
    Bool,
    Integer,
    Unsigned,
    Double,
    String,
    Data,
    Date,
    Array,
    Dictionary,
    Object
  };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : storage_(v) {}
  Value(int v) : storage_(std::int64_t{v}) {}
  Value(long v) : storage_(std::int64_t{v}) {}
  Value(long long v) : storage_(std::int64_t{v}) {}
  Value(unsigned v) : storage_(std::int64_t{v}) {}
  // Unsigned numbers are kept as signed integers when they fit, so one number has one form.
  Value(unsigned long v) : Value(static_cast<unsigned long long>(v)) {}
  Value(unsigned long long v);
  Value(double v) : storage_(v) {}
  Value(const char* v) : storage_(std::string(v)) {}
  Value(std::string v) : storage_(std::move(v)) {}
  Value(std::string_view v) : storage_(std::string(v)) {}
  Value(platform::Data v) : storage_(std::move(v)) {}
  Value(platform::Date v) : storage_(v) {}
  Value(platform::Array v) : storage_(std::move(v)) {}
  Value(platform::Dictionary v);
  Value(platform::Object v);

  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  Kind kind() const;
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isString() const { return kind() == Kind::String; }
  // Integer numbers: signed, or unsigned (only from JSON above the signed range).
  bool isInteger() const { return kind() == Kind::Integer || kind() == Kind::Unsigned; }
  bool isNumber() const { return isInteger() || kind() == Kind::Double; }

  // Typed reads: a pointer to the value when it is of that kind, else nullptr.
  const bool* asBool() const { return std::get_if<bool>(&storage_); }
  const std::string* asString() const { return std::get_if<std::string>(&storage_); }
  const double* asDouble() const { return std::get_if<double>(&storage_); }
  const platform::Data* asData() const { return std::get_if<platform::Data>(&storage_); }
  const platform::Date* asDate() const { return std::get_if<platform::Date>(&storage_); }
  const platform::Array* asArray() const { return std::get_if<platform::Array>(&storage_); }
  platform::Array* asArray() { return std::get_if<platform::Array>(&storage_); }
  const platform::Dictionary* asDictionary() const;
  platform::Dictionary* asDictionary();
  const platform::Object* asObject() const;

  // The value as a signed 64-bit integer when it is an integer number that fits, else nothing.
  std::optional<std::int64_t> asInt64() const;
  // The value as an unsigned 64-bit integer when it is an integer number that is not negative.
  std::optional<std::uint64_t> asUInt64() const;
  // The value as a double when it is any number (not a boolean), else nothing.
  std::optional<double> asNumber() const;

  // Dictionary member lookup; nullptr when this is not a dictionary or the key is absent.
  const Value* operator[](std::string_view key) const;

  // Equal kinds and contents; numbers (integer, unsigned, double) compare by exact numeric value
  // whatever their kind, as the platform's number objects do, while booleans stay apart.
  friend bool operator==(const Value& a, const Value& b);

 private:
  friend class detail::JSONValueBuilder;

  // A dictionary is no larger than a string and is kept in place; objects live in boxes. So a
  // value is a string and an index, and a dictionary costs one allocation, its entries.
  using ObjectBox = std::shared_ptr<const platform::Object>;  // objects are immutable: shared
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string,
               platform::Data, platform::Date, platform::Array, platform::Dictionary, ObjectBox>
      storage_;
};

// The members that need Value complete.
inline std::size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline auto Dictionary::begin() const { return entries_.begin(); }
inline auto Dictionary::end() const { return entries_.end(); }
inline void Dictionary::reserve(std::size_t n) { entries_.reserve(n); }

}  // namespace platform
