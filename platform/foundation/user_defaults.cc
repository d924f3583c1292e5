#include "platform/foundation/user_defaults.h"

#include <utility>
#include <vector>

#include "platform/foundation/file_manager.h"
#include "platform/foundation/one_per_file.h"
#include "platform/foundation/tagged_value.h"
#include "platform/logsink/log_sink.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace platform {

namespace {

// Stored kinds (column `kind`). Scalars use SQLite's own types; arrays and dictionaries are a
// tagged JSON text (tagged_value.h) so nested values keep their kinds too.
enum StoredKind : int { kBool = 1, kInteger, kDouble, kText, kBytes, kDate, kTree };

constexpr std::string_view kSchema =
    "CREATE TABLE IF NOT EXISTS defaults("
    "  key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);";

using Step = SQLiteStatement::Step;
using Entries = std::vector<std::pair<std::string, Value>>;

void logProblem(const std::string& message) {
  logMessage("platform.foundation", "UserDefaults", OSLogType::error, message);
}

// The value of a row whose columns 0 and 1 are `kind` and `value`; nothing for an unknown kind.
std::optional<Value> rowValue(SQLiteStatement& row) {
  switch (row.columnInt(0)) {
    case kBool:
      return Value(row.columnInt64(1) != 0);
    case kInteger:
      return Value(static_cast<long long>(row.columnInt64(1)));
    case kDouble:
      return Value(row.columnDouble(1));
    case kText:
      return Value(std::string(row.columnText(1).value_or("")));
    case kDate:
      return Value(Date{row.columnDouble(1)});
    case kBytes: {
      const auto bytes = row.columnBlob(1);
      return Value(Data(bytes.begin(), bytes.end()));
    }
    case kTree:
      return decodeTaggedText(row.columnText(1).value_or(""));
    default:
      return std::nullopt;
  }
}

// The stored kind of `value` and, for arrays and dictionaries, their tagged text; nothing for a
// value that cannot be stored (an opaque object, a number JSON cannot hold).
std::optional<std::pair<int, std::string>> storedForm(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Bool:
      return std::pair{kBool, std::string()};
    case Value::Kind::Integer:
      return std::pair{kInteger, std::string()};
    case Value::Kind::Double:
      return std::pair{kDouble, std::string()};
    case Value::Kind::String:
      return std::pair{kText, std::string()};
    case Value::Kind::Data:
      return std::pair{kBytes, std::string()};
    case Value::Kind::Date:
      return std::pair{kDate, std::string()};
    case Value::Kind::Unsigned:  // only from JSON, above the signed range: kept as JSON
    case Value::Kind::Array:
    case Value::Kind::Dictionary: {
      auto text = encodeTaggedText(value);
      if (!text) return std::nullopt;
      return std::pair{kTree, std::move(*text)};
    }
    default:
      return std::nullopt;
  }
}

bool bindValue(SQLiteStatement& statement, int index, const Value& value, int kind,
               const std::string& tree) {
  switch (kind) {
    case kBool:
      return statement.bindInt64(index, *value.asBool() ? 1 : 0);
    case kInteger:
      return statement.bindInt64(index, *value.asInt64());
    case kDouble:
      return statement.bindDouble(index, *value.asDouble());
    case kDate:
      return statement.bindDouble(index, value.asDate()->secondsSince1970);
    case kText:
      return statement.bindText(index, *value.asString());
    case kBytes:
      return statement.bindBlob(index, *value.asData());
    default:
      return statement.bindText(index, tree);
  }
}

// "ok" or what is damaged, as the integrity check says; nothing when the check itself could not
// run (out of memory, an I/O error, a lock), with the reason in `why`.
std::optional<std::string> integrity(SQLiteDatabase& db, std::string& why) {
  // A damaged page or index can let a write succeed that no read finds again: check them all
  // once (a defaults file is small).
  auto check = db.prepare("PRAGMA integrity_check(1)", &why);
  if (!check) return std::nullopt;
  if (check->step() == Step::row) return std::string(check->columnText(0).value_or(""));
  why = db.errorMessage();
  if (SQLiteDatabase::isDamage(db.errorCode())) return why;
  return std::nullopt;
}

// Whether `db` holds a table besides the defaults' own: its rows are another store's, and the
// file must stay where it is. Nothing when the schema cannot be read for a passing reason.
std::optional<bool> holdsOtherTables(SQLiteDatabase& db) {
  auto query = db.prepare(
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name <> 'defaults' "
      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' LIMIT 1");
  if (query) {
    const Step step = query->step();
    if (step != Step::error) return step == Step::row;
  }
  // A schema that does not read is no table of anyone's.
  if (SQLiteDatabase::isDamage(db.errorCode())) return false;
  return std::nullopt;
}

// The entries of the defaults' table that still read, in order, up to the first that does not.
Entries salvage(SQLiteDatabase& db) {
  Entries entries;
  auto rows = db.prepare("SELECT kind, value, key FROM defaults");
  if (!rows) return entries;
  while (rows->step() == Step::row) {
    if (auto value = rowValue(*rows)) {
      entries.emplace_back(std::string(rows->columnText(2).value_or("")), std::move(*value));
    }
  }
  return entries;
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

struct UserDefaults::Store {
  std::unique_ptr<SQLiteDatabase> db;
  std::unique_ptr<SQLiteStatement> select, upsert, erase;

  // Opens the file and checks it; an index that disagrees with its table is rebuilt from the
  // table. Nothing on failure, with the reason in `why`. `replace` is set when the file is no
  // database, or is damaged beyond that repair and holds nothing but the defaults: it is then
  // to be replaced, and `salvaged` holds its entries that still read.
  static std::unique_ptr<Store> open(const std::filesystem::path& path, std::string& why,
                                     bool& replace, Entries& salvaged) {
    replace = false;
    int code = 0;
    auto db = SQLiteDatabase::openStore(path, kSchema, &why, &code);
    if (!db) {
      if (SQLiteDatabase::isDamage(code)) {
        // Another look, without the setup's writes, at what the file holds.
        auto look = SQLiteDatabase::open(path, {.readOnly = false, .ownStatementsOnly = true});
        replace = look && holdsOtherTables(*look) == false;
      }
      return nullptr;
    }
    auto verdict = integrity(*db, why);
    if (!verdict) return nullptr;
    if (*verdict != "ok") {
      std::string repairWhy;
      const bool reindexed = db->execute("REINDEX", &repairWhy);
      const int repairCode = db->errorCode();
      auto after = reindexed ? integrity(*db, repairWhy) : std::nullopt;
      if (after && *after == "ok") {
        logProblem("user defaults file " + path.string() + " had a damaged index (" + *verdict +
                   "): rebuilt from its table");
      } else if (reindexed ? !after : !SQLiteDatabase::isDamage(repairCode)) {
        why = "cannot repair (" + *verdict + "): " + repairWhy;
        return nullptr;  // the repair itself could not run: try again later
      } else {
        const auto others = holdsOtherTables(*db);
        if (!others) {
          why = *verdict;
          return nullptr;
        }
        if (!*others) {
          why = *verdict;
          replace = true;
          salvaged = salvage(*db);
          return nullptr;
        }
        // Another store's rows live in the file too, and may read well: it stays in place.
        logProblem("user defaults file " + path.string() + " is damaged (" + *verdict +
                   "); it holds other data, so it stays in place");
      }
    }
    auto store = std::make_unique<Store>();
    store->select = db->prepare("SELECT kind, value FROM defaults WHERE key = ?1", &why);
    store->upsert = db->prepare(
        "INSERT INTO defaults(key, kind, value) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
        &why);
    store->erase = db->prepare("DELETE FROM defaults WHERE key = ?1", &why);
    if (!store->select || !store->upsert || !store->erase) return nullptr;
    store->db = std::move(db);
    return store;
  }

  // Runs a write prepared in `statement` (its values bound). False on failure, with the reason.
  bool write(SQLiteStatement& statement, std::string& why) {
    const bool done = statement.step() == Step::done;
    if (!done) why = db->errorMessage();
    statement.reset();
    return done;
  }

  // Stores `value` (of the stored kind `kind`, `tree` its tagged text) under `key`.
  bool set(std::string_view key, const Value& value, int kind, const std::string& tree,
           std::string& why) {
    if (!upsert->bindText(1, key) || !upsert->bindInt64(2, kind) ||
        !bindValue(*upsert, 3, value, kind, tree)) {
      why = db->errorMessage();
      return false;
    }
    return write(*upsert, why);
  }
};

UserDefaults& UserDefaults::standard() {
  return suite(FileManager::defaultManager().applicationDirectory() / "Library" / "Preferences" /
               "standard.sqlite");
}

UserDefaults& UserDefaults::suite(const std::filesystem::path& file) {
  return onePerFile<UserDefaults>(
      file, [](const std::filesystem::path& path) { return makeDetached(path); });
}

std::unique_ptr<UserDefaults> UserDefaults::makeDetached(const std::filesystem::path& file) {
  return std::unique_ptr<UserDefaults>(new UserDefaults(file));
}

UserDefaults::UserDefaults(std::filesystem::path path) : path_(std::move(path)) {
  std::lock_guard lock(mutex_);
  ready();
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::ready() const {
  if (store_) return true;
  std::string why;
  bool replace = false;
  Entries salvaged;
  store_ = Store::open(path_, why, replace, salvaged);
  // A file that is no database, or a damaged one of defaults alone, is set aside and a fresh
  // store takes its place with the entries that still read, so what the app writes from now on
  // is kept.
  if (!store_ && replace && setAside(path_)) {
    logProblem("user defaults file " + path_.string() + " is damaged (" + why +
               "): moved aside to " + path_.string() + ".damaged, starting afresh with the " +
               std::to_string(salvaged.size()) + " value(s) that still read");
    Entries none;
    store_ = Store::open(path_, why, replace, none);
    for (const auto& [key, value] : salvaged) {
      auto form = storedForm(value);
      std::string lost;
      if (store_ && form && !store_->set(key, value, form->first, form->second, lost)) {
        logProblem("user defaults file " + path_.string() + ": cannot keep \"" + key +
                   "\": " + lost);
      }
    }
  }
  if (!store_) {
    logProblem("cannot open user defaults file " + path_.string() + ": " + why);
    return false;
  }
  return true;
}

void UserDefaults::failed(const std::string& what, const std::string& why) const {
  logProblem("user defaults file " + path_.string() + ": cannot " + what + ": " + why);
  // A failed statement leaves no transaction open; should one stay, a fresh connection is
  // opened at the next call rather than every later write failing in it.
  if (store_ && store_->db->inTransaction() && !store_->db->execute("ROLLBACK")) store_.reset();
}

std::optional<Value> UserDefaults::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (!ready()) return std::nullopt;
  SQLiteStatement& select = *store_->select;
  std::optional<Value> value;
  Step step = Step::error;
  if (select.bindText(1, key)) step = select.step();
  if (step == Step::row) value = rowValue(select);
  const std::string why = store_->db->errorMessage();
  select.reset();
  if (step == Step::error) failed("read \"" + std::string(key) + "\"", why);
  return value;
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
  auto form = storedForm(value);
  if (!form) return false;
  std::lock_guard lock(mutex_);
  if (!ready()) return false;
  // One autocommitted statement: the whole value is written or nothing is.
  std::string why;
  if (store_->set(key, value, form->first, form->second, why)) return true;
  failed("write \"" + std::string(key) + "\"", why);
  return false;
}

bool UserDefaults::removeObject(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!ready()) return false;
  std::string why;
  if (store_->erase->bindText(1, key) && store_->write(*store_->erase, why)) return true;
  failed("remove \"" + std::string(key) + "\"", why.empty() ? store_->db->errorMessage() : why);
  return false;
}

}  // namespace platform
