#include "platform/foundation/user_defaults.h"

#include <sqlite3.h>

#include <map>
#include <vector>

#include "platform/foundation/file_manager.h"
#include "platform/foundation/json.h"
#include "platform/foundation/tagged_value.h"
#include "platform/logsink/log_sink.h"

namespace platform {

namespace {

// Stored kinds (column `kind`). Scalars use SQLite's own types; arrays and dictionaries are a
// tagged JSON text (tagged_value.h) so nested values keep their kinds too.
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

std::unique_ptr<UserDefaults> UserDefaults::makeDetached(const std::filesystem::path& file) {
  return std::unique_ptr<UserDefaults>(new UserDefaults(file));
}

namespace {

void logProblem(const std::string& message) {
  logMessage("platform.foundation", "UserDefaults", OSLogType::error, message);
}

// Opens the defaults file (made when missing) with its table, and checks that its pages are
// sound. Nothing on failure, with SQLite's code in `code` and its message in `why`.
Connection openStore(const std::filesystem::path& path, int& code, std::string& why) {
  sqlite3* raw = nullptr;
  code = sqlite3_open_v2(path.c_str(), &raw,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection db(raw);
  auto failed = [&](int rc) {
    code = rc;
    why = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
    return Connection();
  };
  if (code != SQLITE_OK) return failed(code);
  sqlite3_busy_timeout(db.get(), 5000);
  // WAL with full sync: a committed write survives a crash of the process or of the machine.
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=FULL;"
      "CREATE TABLE IF NOT EXISTS defaults("
      "  key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);";
  if (int rc = sqlite3_exec(db.get(), setup, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
    return failed(rc);
  }
  // A damaged page or index can let a write succeed that no read finds again: check them all
  // once (a defaults file is small).
  Statement check(db.get(), "PRAGMA integrity_check(1)");
  if (!check) return failed(sqlite3_errcode(db.get()));
  const int rc = check.step();
  if (rc != SQLITE_ROW) return failed(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
  const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
  if (!verdict || std::string_view(verdict) != "ok") {
    code = SQLITE_CORRUPT;
    why = verdict ? verdict : "no verdict";
    return Connection();
  }
  return db;
}

// Moves a damaged defaults file and its log aside (<file>.damaged, <file>.damaged-wal), so a
// fresh store can take its place and the old bytes stay for whoever wants to look.
bool setAside(const std::filesystem::path& path) {
  std::error_code error;
  const std::string file = path.string();
  std::filesystem::rename(file, file + ".damaged", error);
  if (error) return false;
  std::error_code ignored;
  std::filesystem::remove(file + ".damaged-wal", ignored);
  std::filesystem::rename(file + "-wal", file + ".damaged-wal", ignored);
  std::filesystem::remove(file + "-shm", ignored);
  return true;
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path path) : path_(std::move(path)) {
  std::error_code error;
  std::filesystem::create_directories(path_.parent_path(), error);
  int code = SQLITE_OK;
  std::string why;
  Connection db = openStore(path_, code, why);
  // A file that is no database, or a damaged one, reads as empty: it is set aside and a fresh
  // store takes its place, so what the app writes from now on is kept.
  if (!db && (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) &&
      std::filesystem::is_regular_file(path_, error) && setAside(path_)) {
    logProblem("user defaults file " + path_.string() + " is damaged (" + why +
               "): moved aside to " + path_.string() + ".damaged, starting afresh");
    db = openStore(path_, code, why);
  }
  if (!db) {
    logProblem("cannot open user defaults file " + path_.string() + ": " + why);
    return;
  }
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
      return decodeTaggedText(text());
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
      auto text = encodeTaggedText(value);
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
