#include "platform/foundation/value.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

namespace platform {

namespace {
// Dictionaries up to this size are searched linearly; larger ones get a hash index.
constexpr std::size_t kIndexThreshold = 16;
}  // namespace

// ---- Value ----

static_assert(sizeof(Value) <= 40, "a value is a string and an index");

Value::Value(platform::Dictionary v) : storage_(std::move(v)) {}

Value::Value(platform::Object v)
    : storage_(std::make_shared<const platform::Object>(std::move(v))) {}

Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;

Value& Value::operator=(Value&& other) noexcept {
  // `other` may live inside this value (a member moved into its parent): it is taken out before
  // this value's old contents, which hold it, are let go.
  if (this != &other) {
    Value taken(std::move(other));
    storage_ = std::move(taken.storage_);
  }
  return *this;
}
// Members are let go last first, the reverse of the order a reader makes them in. The memory
// taken last, nearest the top of the heap, is freed first and stays in the allocator's per-thread
// cache, so freeing a large tree does not leave one free block at the top that the allocator
// hands back to the kernel, only for the next tree of that size to fault every page in again.
Value::~Value() {
  if (auto* array = std::get_if<platform::Array>(&storage_)) {
    while (!array->empty()) array->pop_back();
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

Value::Kind Value::kind() const { return static_cast<Kind>(storage_.index()); }

const platform::Dictionary* Value::asDictionary() const {
  return std::get_if<platform::Dictionary>(&storage_);
}

platform::Dictionary* Value::asDictionary() { return std::get_if<platform::Dictionary>(&storage_); }

const platform::Object* Value::asObject() const {
  auto* box = std::get_if<ObjectBox>(&storage_);
  return box ? box->get() : nullptr;
}

std::optional<std::int64_t> Value::asInt64() const {
  if (auto* i = std::get_if<std::int64_t>(&storage_)) return *i;
  if (auto* u = std::get_if<std::uint64_t>(&storage_)) {
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(*u);
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> Value::asUInt64() const {
  if (auto* u = std::get_if<std::uint64_t>(&storage_)) return *u;
  if (auto* i = std::get_if<std::int64_t>(&storage_); i && *i >= 0) {
    return static_cast<std::uint64_t>(*i);
  }
  return std::nullopt;
}

std::optional<double> Value::asNumber() const {
  if (auto* i = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*i);
  if (auto* u = std::get_if<std::uint64_t>(&storage_)) return static_cast<double>(*u);
  if (auto* d = std::get_if<double>(&storage_)) return *d;
  return std::nullopt;
}

const Value* Value::operator[](std::string_view key) const {
  const platform::Dictionary* dict = asDictionary();
  return dict ? dict->find(key) : nullptr;
}

Value::Value(unsigned long long v) {
  if (v <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
    storage_ = static_cast<std::int64_t>(v);
  } else {
    storage_ = static_cast<std::uint64_t>(v);
  }
}

namespace {

// Whether the double `d` is exactly the integer `i` (no rounding either way).
bool sameNumber(double d, std::int64_t i) {
  return d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
         static_cast<std::int64_t>(d) == i;
}
bool sameNumber(double d, std::uint64_t u) {
  return d == std::trunc(d) && d >= 0 && d < 18446744073709551616.0 &&
         static_cast<std::uint64_t>(d) == u;
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    const double* da = a.asDouble();
    const double* db = b.asDouble();
    if (da && db) return *da == *db;
    if (da || db) {
      const double d = da ? *da : *db;
      const Value& other = da ? b : a;
      if (auto i = other.asInt64()) return sameNumber(d, *i);
      return sameNumber(d, *other.asUInt64());
    }
    if (auto ia = a.asInt64()) return ia == b.asInt64();
    return a.asUInt64() == b.asUInt64() && !b.asInt64();
  }
  if (a.storage_.index() != b.storage_.index()) return false;
  if (auto* da = a.asDictionary()) return *da == *b.asDictionary();
  if (auto* oa = a.asObject()) return *oa == *b.asObject();
  return a.storage_ == b.storage_;
}

// ---- Dictionary ----

// Key hash -> entry position.
struct Dictionary::Index {
  std::unordered_multimap<std::size_t, std::size_t> positions;
};

Dictionary::Dictionary() = default;
Dictionary::Dictionary(const Dictionary& other) : entries_(other.entries_) {}
Dictionary::Dictionary(Dictionary&& other) noexcept
    : entries_(std::move(other.entries_)), index_(other.takeIndex()) {}

Dictionary& Dictionary::operator=(Dictionary&& other) noexcept {
  // `other` may live inside this dictionary (a member moved into its parent): it is emptied
  // before the entries that hold it are let go.
  std::vector<Entry> entries = std::move(other.entries_);
  std::unique_ptr<Index> index(other.takeIndex());
  entries_.swap(entries);
  Index* replaced = takeIndex();
  index_.store(index.release(), std::memory_order_relaxed);
  index.reset(replaced);
  return *this;
}
Dictionary::~Dictionary() {
  resetIndex();
  // Last first, as ~Value does for arrays.
  while (!entries_.empty()) entries_.pop_back();
}

Dictionary& Dictionary::operator=(const Dictionary& other) {
  if (this != &other) {
    entries_ = other.entries_;
    resetIndex();
  }
  return *this;
}

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
  entries_.reserve(entries.size());
  for (const auto& e : entries) set(e.first, e.second);
}

Dictionary::Dictionary(std::vector<Entry> entries) : entries_(std::move(entries)) {
  // Most dictionaries have no repeated key: keep the entries as they are unless one repeats.
  if (hasRepeatedKey()) mergeRepeatedKeys();
}

namespace {

// Equal keys have equal signatures: their length and their first, middle and last bytes.
std::uint64_t keySignature(std::string_view key) {
  if (key.empty()) return 0;
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(key[i]));
  };
  return key.size() << 24 | byte(0) << 16 | byte(key.size() / 2) << 8 | byte(key.size() - 1);
}

}  // namespace

bool Dictionary::hasRepeatedKey() const {
  if (entries_.size() <= kIndexThreshold) {
    // Keys are compared only where their signatures match.
    std::uint64_t signatures[kIndexThreshold];
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      signatures[i] = keySignature(entries_[i].first);
      for (std::size_t j = 0; j < i; ++j) {
        if (signatures[i] == signatures[j] && entries_[i].first == entries_[j].first) return true;
      }
    }
    return false;
  }
  std::vector<std::string_view> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

void Dictionary::mergeRepeatedKeys() {
  std::vector<Entry> all = std::move(entries_);
  entries_.clear();
  entries_.reserve(all.size());
  resetIndex();
  for (auto& entry : all) set(std::move(entry.first), std::move(entry.second));
}

const Dictionary::Index& Dictionary::builtIndex() const {
  if (const Index* index = index_.load(std::memory_order_acquire)) return *index;
  auto index = std::make_unique<Index>();
  index->positions.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    index->positions.emplace(std::hash<std::string_view>{}(entries_[i].first), i);
  }
  // Readers may get here at once: the first index published is the one all of them use.
  Index* published = nullptr;
  if (index_.compare_exchange_strong(published, index.get(), std::memory_order_acq_rel)) {
    return *index.release();
  }
  return *published;
}

// A dictionary being changed, moved or destroyed belongs to one thread: plain loads and stores
// will do (no read-modify-write on every move of a value).
Dictionary::Index* Dictionary::takeIndex() {
  Index* index = index_.load(std::memory_order_relaxed);
  index_.store(nullptr, std::memory_order_relaxed);
  return index;
}

void Dictionary::resetIndex() { delete takeIndex(); }

std::size_t Dictionary::indexOf(std::string_view key) const {
  if (entries_.size() <= kIndexThreshold) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == key) return i;
    }
    return entries_.size();
  }
  auto [first, last] = builtIndex().positions.equal_range(std::hash<std::string_view>{}(key));
  for (auto it = first; it != last; ++it) {
    if (entries_[it->second].first == key) return it->second;
  }
  return entries_.size();
}

const Value* Dictionary::find(std::string_view key) const {
  std::size_t i = indexOf(key);
  return i < entries_.size() ? &entries_[i].second : nullptr;
}

Value* Dictionary::find(std::string_view key) {
  std::size_t i = indexOf(key);
  return i < entries_.size() ? &entries_[i].second : nullptr;
}

void Dictionary::set(std::string key, Value value) {
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  if (Index* index = index_.load(std::memory_order_relaxed)) {
    index->positions.emplace(std::hash<std::string_view>{}(key), entries_.size());
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

bool Dictionary::erase(std::string_view key) {
  std::size_t i = indexOf(key);
  if (i == entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  resetIndex();
  return true;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const Value* other = b.find(key);
    if (!other || !(*other == value)) return false;
  }
  return true;
}

}  // namespace platform
