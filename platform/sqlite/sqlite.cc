#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace platform {

namespace {
void setError(std::string* error, const char* message) {
  if (error) *error = message ? message : "unknown SQLite error";
}

constexpr std::chrono::milliseconds kStoreBusyTimeout{5000};

// A failure that another connection caused and that goes away: a lock held past the busy
// handler's reach, or a journal that a connection setting up the same file removed first.
bool isTransient(int code) {
  return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED ||
         code == SQLITE_IOERR_DELETE_NOENT;
}
}  // namespace

// ---- SQLiteDatabase ----

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::open(const std::filesystem::path& path,
                                                     const OpenOptions& options,
                                                     std::string* error) {
  // Only a regular file (or none yet, to create): a FIFO or a device in its place would block
  // or feed the reader without end.
  std::error_code status;
  const auto kind = std::filesystem::status(path, status).type();
  if (kind != std::filesystem::file_type::regular &&
      kind != std::filesystem::file_type::not_found) {
    setError(error, "not a regular file");
    return nullptr;
  }
  // SQLite opens a rollback journal it finds beside the file, to see whether a writer left it
  // mid-transaction; a FIFO there would block that open without end.
  const auto journal = std::filesystem::status(path.string() + "-journal", status).type();
  if (journal != std::filesystem::file_type::regular &&
      journal != std::filesystem::file_type::not_found) {
    setError(error, "its journal (-journal) is not a regular file");
    return nullptr;
  }
  int flags = SQLITE_OPEN_NOMUTEX;
  if (options.readOnly) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0);
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    setError(error, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);  // releases what a failed open allocated; a null handle is a no-op
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  if (options.busyTimeout.count() > 0) {
    sqlite3_busy_timeout(db, static_cast<int>(options.busyTimeout.count()));
  }
  if (options.ownStatementsOnly) {
    int off = 1;
    for (int setting : {SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW,
                        SQLITE_DBCONFIG_TRUSTED_SCHEMA}) {
      if (sqlite3_db_config(db, setting, 0, &off) != SQLITE_OK || off != 0) {
        setError(error, "cannot turn off the file's triggers and views");
        sqlite3_close_v2(db);
        return nullptr;
      }
    }
  }
  return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(db));
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::openStore(const std::filesystem::path& path,
                                                          std::string_view schema,
                                                          std::string* error, int* code) {
  std::error_code ignored;  // a folder that cannot be made shows at the open
  std::filesystem::create_directories(path.parent_path(), ignored);
  if (code) *code = SQLITE_CANTOPEN;
  auto db = open(path,
                 {.readOnly = false,
                  .create = true,
                  .busyTimeout = kStoreBusyTimeout,
                  .ownStatementsOnly = true},
                 error);
  if (!db) return nullptr;
  // SQLite does not wait with the busy handler for the journal switch, which needs the file to
  // itself for a moment; a connection that loses that race to another one is told so at once.
  const std::string setup =
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; " + std::string(schema);
  const auto deadline = std::chrono::steady_clock::now() + kStoreBusyTimeout;
  std::chrono::milliseconds pause{1};
  while (!db->execute(setup, error)) {
    const int failure = db->errorCode();
    if (!isTransient(failure) || std::chrono::steady_clock::now() >= deadline) {
      if (code) *code = failure;
      return nullptr;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(32));
  }
  if (code) *code = SQLITE_OK;
  return db;
}

SQLiteDatabase::~SQLiteDatabase() { sqlite3_close_v2(db_); }

std::unique_ptr<SQLiteStatement> SQLiteDatabase::prepare(std::string_view sql, std::string* error) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK || !statement) {
    setError(error, rc != SQLITE_OK ? sqlite3_errmsg(db_) : "empty statement");
    sqlite3_finalize(statement);
    return nullptr;
  }
  return std::make_unique<SQLiteStatement>(statement);
}

bool SQLiteDatabase::execute(std::string_view sql, std::string* error) {
  std::string owned(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, owned.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) setError(error, message ? message : sqlite3_errmsg(db_));
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

std::string SQLiteDatabase::errorMessage() const { return sqlite3_errmsg(db_); }

bool SQLiteDatabase::isDamage(int code) {
  return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

int SQLiteDatabase::errorCode() const { return sqlite3_extended_errcode(db_); }

bool SQLiteDatabase::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::int64_t SQLiteDatabase::changes() const { return sqlite3_changes64(db_); }

void SQLiteDatabase::allowOnlyTableReads() {
  // The action's innermost view or trigger is the last argument: whatever runs inside one is
  // refused, as is every action but the select itself and its column reads.
  sqlite3_set_authorizer(
      db_,
      [](void*, int action, const char*, const char*, const char*, const char* viewOrTrigger) {
        const bool allowed = (action == SQLITE_SELECT || action == SQLITE_READ) && !viewOrTrigger;
        return allowed ? SQLITE_OK : SQLITE_DENY;
      },
      nullptr);
}

void SQLiteDatabase::limitValueLength(std::size_t bytes) {
  const int current = sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, -1);
  sqlite3_limit(db_, SQLITE_LIMIT_LENGTH,
                static_cast<int>(std::min<std::size_t>(bytes, static_cast<std::size_t>(current))));
}

bool SQLiteDatabase::failedOnHotJournal() const {
  return sqlite3_extended_errcode(db_) == SQLITE_READONLY_ROLLBACK;
}

// ---- SQLiteStatement ----

SQLiteStatement::~SQLiteStatement() { sqlite3_finalize(statement_); }

bool SQLiteStatement::bindInt64(int index, std::int64_t value) {
  return sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

bool SQLiteStatement::bindDouble(int index, double value) {
  return sqlite3_bind_double(statement_, index, value) == SQLITE_OK;
}

bool SQLiteStatement::bindText(int index, std::string_view value) {
  return sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                             SQLITE_UTF8) == SQLITE_OK;
}

bool SQLiteStatement::bindBlob(int index, std::span<const std::uint8_t> value) {
  return sqlite3_bind_blob64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

bool SQLiteStatement::bindNull(int index) {
  return sqlite3_bind_null(statement_, index) == SQLITE_OK;
}

SQLiteStatement::Step SQLiteStatement::step() {
  switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
      return Step::row;
    case SQLITE_DONE:
      return Step::done;
    default:
      return Step::error;
  }
}

bool SQLiteStatement::reset() { return sqlite3_reset(statement_) == SQLITE_OK; }

std::optional<std::string_view> SQLiteStatement::columnText(int column) {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (!text) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(text),
                          static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::span<const std::uint8_t> SQLiteStatement::columnBlob(int column) {
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
  if (!bytes) return {};
  return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::int32_t SQLiteStatement::columnInt(int column) {
  return sqlite3_column_int(statement_, column);
}

std::int64_t SQLiteStatement::columnInt64(int column) {
  return sqlite3_column_int64(statement_, column);
}

double SQLiteStatement::columnDouble(int column) {
  return sqlite3_column_double(statement_, column);
}

bool SQLiteStatement::columnIsNull(int column) {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

}  // namespace platform
