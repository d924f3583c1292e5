// SQLite connections owned by RAII objects.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace platform {

class SQLiteStatement;

// One SQLite connection; closing it is the destructor's job. A connection and its statements are
// used from one thread at a time (they may move between threads). Not copyable.
class SQLiteDatabase {
 public:
  struct OpenOptions {
    // Read-only opens never write the file, so a reader cannot disturb a writer's data.
    bool readOnly = true;
    // Create the file when it is missing (read-write opens only).
    bool create = false;
    // How long a statement waits for another connection's lock before it fails with busy.
    std::chrono::milliseconds busyTimeout{0};
    // Runs only the statements its owner prepares: a trigger or view stored in the file never
    // runs, and functions named in the schema are not trusted. For a file this process keeps
    // but that something else could have written a schema into.
    bool ownStatementsOnly = false;
  };

  // Opens the database file at `path`. Returns nullptr when it cannot be opened (missing file
  // without `create`, no permission, the file or its "-journal" there but no regular file...), with
  // SQLite's message in `*error` when given; nothing is left open then. A file that is not a
  // database opens, and fails at its first statement.
  static std::unique_ptr<SQLiteDatabase> open(const std::filesystem::path& path,
                                              const OpenOptions& options,
                                              std::string* error = nullptr);
  // Opens a store file this process keeps (read-write; made with its folder when missing;
  // busy timeout 5 s; its own statements only), switches it to write-ahead logging with full
  // sync, so a committed change survives a crash and readers never block a writer, and runs
  // `schema` (statements that may run again, such as CREATE TABLE IF NOT EXISTS). Setting up a
  // new file races with other connections doing the same: a lost race is waited out and
  // retried within the busy timeout. Returns nullptr on failure, with the message in `*error`
  // and SQLite's extended result code in `*code` when given.
  static std::unique_ptr<SQLiteDatabase> openStore(const std::filesystem::path& path,
                                                   std::string_view schema,
                                                   std::string* error = nullptr,
                                                   int* code = nullptr);

  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;
  // Closes the connection; statements still alive keep it open until they are finalised.
  ~SQLiteDatabase();

  // Compiles the first statement of `sql`. Returns nullptr on failure (syntax, missing table, a
  // file that is not a database, a lock held past the busy timeout), with the message in `*error`.
  std::unique_ptr<SQLiteStatement> prepare(std::string_view sql, std::string* error = nullptr);
  // Lets statements prepared from now on only select and read columns of tables: one that
  // would run a view or trigger, call a function, recurse or change anything fails to prepare.
  // For files from elsewhere, whose schema could hide a query that never ends behind a name.
  void allowOnlyTableReads();
  // Caps every text or blob a statement reads or makes at `bytes` (clamped to SQLite's own
  // cap); a longer one fails the step ("string or blob too big"). Columns a statement does not
  // read may be longer. For files from elsewhere, whose schema could compute huge values.
  void limitValueLength(std::size_t bytes);
  // Runs every statement of `sql`, discarding rows. Returns false on the first failure.
  bool execute(std::string_view sql, std::string* error = nullptr);

  // Whether SQLite's result `code` says the file is no database or is damaged.
  static bool isDamage(int code);

  // The most recent error text of this connection.
  std::string errorMessage() const;
  // SQLite's extended result code of the most recent failure of this connection.
  int errorCode() const;
  // Whether a transaction is open (begun and neither committed nor rolled back).
  bool inTransaction() const;
  // The rows the most recent INSERT, UPDATE or DELETE of this connection changed.
  std::int64_t changes() const;
  // Whether the most recent failure was a read-only connection meeting the journal of a writer
  // that stopped mid-transaction: only a read-write connection may roll it back and then read.
  bool failedOnHotJournal() const;
  // The raw handle, owned by this object, for calls this class does not wrap.
  sqlite3* handle() const { return db_; }

 private:
  explicit SQLiteDatabase(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace platform
