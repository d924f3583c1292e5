#include "platform/foundation/user_defaults.h"

#include <sqlite3.h>

#include <map>
#include <vector>

#include "platform/foundation/file_manager.h"
#include "platform/foundation/json.h"

namespace platform {

namespace {

// Stored kinds (column `kind`). Scalars use SQLite's own types; arrays and dictionaries are a
// tagged JSON text (see encode()) so nested values keep their kinds too.
enum StoredKind : int { kBool = 1, kInteger, kDouble, kText, kBytes, kDate, kTree };

// ---- private RAII over the SQLite C API ----

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void bindText(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(stmt_); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// ---- tagged encoding of arrays and dictionaries ----
// Each value becomes a two-element JSON array: a one-letter tag and the payload, e.g. ["f",1.5]
// or ["d",[["key",["s","text"]]]]. The tag keeps bool/integer/double/bytes/date apart.

const char* kHex = "0123456789abcdef";

std::optional<Value> encode(const Value& value) {
  auto tagged = [](const char* tag, Value payload) { return Value(Array{Value(tag), payload}); };
  switch (value.kind()) {
    case Value::Kind::Null:
      return tagged("n", Value());
    case Value::Kind::Bool:
      return tagged("b", value);
    case Value::Kind::Integer:
      return tagged("i", value);
    case Value::Kind::Unsigned:
      return tagged("u", value);
    case Value::Kind::Double:
      return tagged("f", value);
    case Value::Kind::String:
      return tagged("s", value);
    case Value::Kind::Date:
      return tagged("t", Value(value.asDate()->secondsSince1970));
    case Value::Kind::Data: {
      std::string hex;
      for (std::uint8_t byte : *value.asData()) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
      }
      return tagged("x", Value(hex));
    }
    case Value::Kind::Array: {
      Array items;
      for (const Value& item : *value.asArray()) {
        auto encoded = encode(item);
        if (!encoded) return std::nullopt;
        items.push_back(std::move(*encoded));
      }
      return tagged("a", Value(std::move(items)));
    }
    case Value::Kind::Dictionary: {
      Array entries;
      for (const auto& [key, member] : *value.asDictionary()) {
        auto encoded = encode(member);
        if (!encoded) return std::nullopt;
        entries.push_back(Value(Array{Value(key), std::move(*encoded)}));
      }
      return tagged("d", Value(std::move(entries)));
    }
    case Value::Kind::Object:
      return std::nullopt;
  }
  return std::nullopt;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<Value> decode(const Value& encoded) {
  const Array* pair = encoded.asArray();
  if (!pair || pair->size() != 2 || !(*pair)[0].asString()) return std::nullopt;
  const std::string& tag = *(*pair)[0].asString();
  const Value& payload = (*pair)[1];
  if (tag == "n") return Value();
  if (tag == "b" && payload.isBool()) return payload;
  if (tag == "i" && payload.asInt64()) return Value(static_cast<long long>(*payload.asInt64()));
  if (tag == "u" && payload.isInteger()) return payload;
  if (tag == "f" && payload.asNumber()) return Value(*payload.asNumber());
  if (tag == "s" && payload.isString()) return payload;
  if (tag == "t" && payload.asNumber()) return Value(Date{*payload.asNumber()});
  if (tag == "x" && payload.isString()) {
    const std::string& hex = *payload.asString();
    if (hex.size() % 2) return std::nullopt;
    Data bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return Value(std::move(bytes));
  }
  if (tag == "a" && payload.asArray()) {
    Array items;
    for (const Value& item : *payload.asArray()) {
      auto decoded = decode(item);
      if (!decoded) return std::nullopt;
      items.push_back(std::move(*decoded));
    }
    return Value(std::move(items));
  }
  if (tag == "d" && payload.asArray()) {
    Dictionary dict;
    for (const Value& entry : *payload.asArray()) {
      const Array* kv = entry.asArray();
      if (!kv || kv->size() != 2 || !(*kv)[0].asString()) return std::nullopt;
      auto decoded = decode((*kv)[1]);
      if (!decoded) return std::nullopt;
      dict.set(*(*kv)[0].asString(), std::move(*decoded));
    }
    return Value(std::move(dict));
  }
  return std::nullopt;
}

std::mutex gRegistryMutex;
// Objects are never destroyed: callers keep references to them.
std::map<std::filesystem::path, std::unique_ptr<UserDefaults>>& registry() {
  static auto* files = new std::map<std::filesystem::path, std::unique_ptr<UserDefaults>>;
  return *files;
}

}  // namespace

struct UserDefaults::Store {
  Connection db;
};

UserDefaults& UserDefaults::standard() {
  return suite(FileManager::defaultManager().applicationDirectory() / "Library" / "Preferences" /
               "standard.sqlite");
}

UserDefaults& UserDefaults::suite(const std::filesystem::path& file) {
  std::lock_guard lock(gRegistryMutex);
  auto& slot = registry()[file];
  if (!slot) slot.reset(new UserDefaults(file));
  return *slot;
}

UserDefaults::UserDefaults(std::filesystem::path path) : path_(std::move(path)) {
  std::error_code error;
  std::filesystem::create_directories(path_.parent_path(), error);
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(path_.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) return;
  sqlite3_busy_timeout(db.get(), 5000);
  // WAL with full sync: a committed write survives a crash of the process or of the machine.
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=FULL;"
      "CREATE TABLE IF NOT EXISTS defaults("
      "  key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);";
  if (sqlite3_exec(db.get(), setup, nullptr, nullptr, nullptr) != SQLITE_OK) return;
  store_ = std::make_unique<Store>(Store{std::move(db)});
}

UserDefaults::~UserDefaults() = default;

std::optional<Value> UserDefaults::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (!store_) return std::nullopt;
  Statement stmt(store_->db.get(), "SELECT kind, value FROM defaults WHERE key = ?1");
  if (!stmt) return std::nullopt;
  stmt.bindText(1, key);
  if (stmt.step() != SQLITE_ROW) return std::nullopt;
  sqlite3_stmt* row = stmt.get();
  auto text = [row] {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(row, 1)));
  };
  switch (sqlite3_column_int(row, 0)) {
    case kBool:
      return Value(sqlite3_column_int64(row, 1) != 0);
    case kInteger:
      return Value(static_cast<long long>(sqlite3_column_int64(row, 1)));
    case kDouble:
      return Value(sqlite3_column_double(row, 1));
    case kText:
      return Value(text());
    case kDate:
      return Value(Date{sqlite3_column_double(row, 1)});
    case kBytes: {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, 1));
      return Value(Data(p, p + sqlite3_column_bytes(row, 1)));
    }
    case kTree: {
      auto parsed = JSONSerialization::jsonObject(text());
      return parsed ? decode(*parsed) : std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  auto value = object(key);
  if (value && value->asString()) return *value->asString();
  return std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionary(std::string_view key) const {
  auto value = object(key);
  if (value && value->asDictionary()) return std::move(*value->asDictionary());
  return std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) const {
  auto value = object(key);
  return value && value->asBool() && *value->asBool();
}

double UserDefaults::doubleForKey(std::string_view key) const {
  auto value = object(key);
  return value ? value->asNumber().value_or(0) : 0;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
  auto value = object(key);
  return value ? value->asInt64().value_or(0) : 0;
}

bool UserDefaults::set(const Value& value, std::string_view key) {
  if (value.isNull()) return removeObject(key);
  int kind = 0;
  std::string tree;
  switch (value.kind()) {
    case Value::Kind::Bool:
      kind = kBool;
      break;
    case Value::Kind::Integer:
      kind = kInteger;
      break;
    case Value::Kind::Double:
      kind = kDouble;
      break;
    case Value::Kind::String:
      kind = kText;
      break;
    case Value::Kind::Data:
      kind = kBytes;
      break;
    case Value::Kind::Date:
      kind = kDate;
      break;
    case Value::Kind::Unsigned:  // only from JSON, above the signed range: kept as JSON
    case Value::Kind::Array:
    case Value::Kind::Dictionary: {
      auto encoded = encode(value);
      auto text = encoded ? JSONSerialization::data(*encoded) : std::nullopt;
      if (!text) return false;
      kind = kTree;
      tree = std::move(*text);
      break;
    }
    default:
      return false;
  }

  std::lock_guard lock(mutex_);
  if (!store_) return false;
  // One autocommitted statement: the whole value is written or nothing is.
  Statement stmt(store_->db.get(),
                 "INSERT INTO defaults(key, kind, value) VALUES(?1, ?2, ?3) "
                 "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
  if (!stmt) return false;
  stmt.bindText(1, key);
  sqlite3_bind_int(stmt.get(), 2, kind);
  switch (kind) {
    case kBool:
      sqlite3_bind_int64(stmt.get(), 3, *value.asBool() ? 1 : 0);
      break;
    case kInteger:
      sqlite3_bind_int64(stmt.get(), 3, *value.asInt64());
      break;
    case kDouble:
      sqlite3_bind_double(stmt.get(), 3, *value.asDouble());
      break;
    case kDate:
      sqlite3_bind_double(stmt.get(), 3, value.asDate()->secondsSince1970);
      break;
    case kText:
      stmt.bindText(3, *value.asString());
      break;
    case kBytes: {
      const Data& bytes = *value.asData();
      sqlite3_bind_blob(stmt.get(), 3, bytes.data(), static_cast<int>(bytes.size()),
                        SQLITE_TRANSIENT);
      break;
    }
    case kTree:
      stmt.bindText(3, tree);
      break;
  }
  return stmt.step() == SQLITE_DONE;
}

bool UserDefaults::removeObject(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!store_) return false;
  Statement stmt(store_->db.get(), "DELETE FROM defaults WHERE key = ?1");
  if (!stmt) return false;
  stmt.bindText(1, key);
  return stmt.step() == SQLITE_DONE;
}

}  // namespace platform
