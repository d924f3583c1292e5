/*
 * Keeps pending notification requests in a SQLite table, one row per identifier, ordered by an
 * autoincrement position. The connection and its prepared statements are opened lazily by ready()
 * under the mutex and dropped together by close(). requests() keeps the last listing's decoded
 * content and triggers in decoded_, reusing them for rows whose texts are unchanged. It stamps
 * each returned request with its row position, so removeUnchanged() later deletes a row only while
 * it holds that version. Failures go through failed(), which rolls back an open transaction or
 * else closes the connection.
 */
#include "platform/usernotifications/pending_request_store.h"

#include <utility>

#include "platform/foundation/one_per_file.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "platform/usernotifications/pending_request_coding.h"

namespace platform {

namespace {

using Step = SQLiteStatement::Step;

// AUTOINCREMENT never reuses a position, even one from a deleted row, so a re-added or replaced
// request always gets a new, higher position. That is what lets the position serve as a version.
// UNIQUE on identifier is what makes REPLACE swap out an old row.
constexpr std::string_view kSchema =
    "CREATE TABLE IF NOT EXISTS pending_requests("
    "  position INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  identifier TEXT NOT NULL UNIQUE,"
    "  request TEXT NOT NULL,"
    "  user_info TEXT NOT NULL);";

void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

}  // namespace

PendingRequestStore& PendingRequestStore::at(const std::filesystem::path& file) {
  return onePerFile<PendingRequestStore>(
      file, [](const std::filesystem::path& path) { return makeDetached(path); });
}

std::unique_ptr<PendingRequestStore> PendingRequestStore::makeDetached(
    const std::filesystem::path& file) {
  return std::unique_ptr<PendingRequestStore>(new PendingRequestStore(file));
}

PendingRequestStore::PendingRequestStore(std::filesystem::path path) : path_(std::move(path)) {}

PendingRequestStore::~PendingRequestStore() = default;

// db_ is assigned only after every statement is prepared, so a non-null db_ means all of them are
// usable. On failure the store stays closed, and the next call tries to open it again.
bool PendingRequestStore::ready(std::string* error) {
  if (db_) return true;
  std::string message;
  auto db = SQLiteDatabase::openStore(path_, kSchema, &message);
  if (!db) {
    setError(error, path_.string() + ": " + message);
    return false;
  }
  auto prepare = [&](const char* sql) { return db->prepare(sql, &message); };
  insert_ =
      prepare("REPLACE INTO pending_requests(identifier, request, user_info) VALUES(?1, ?2, ?3)");
  select_ = prepare(
      "SELECT position, identifier, request, user_info FROM pending_requests ORDER BY position");
  selectIdentifiers_ = prepare("SELECT identifier FROM pending_requests ORDER BY position");
  deleteOne_ = prepare("DELETE FROM pending_requests WHERE identifier = ?1");
  // The row of one version: by its position (the table's key), and only while it still holds
  // the identifier read with it.
  deleteUnchanged_ =
      prepare("DELETE FROM pending_requests WHERE position = ?1 AND identifier = ?2");
  deleteAll_ = prepare("DELETE FROM pending_requests");
  if (!insert_ || !select_ || !selectIdentifiers_ || !deleteOne_ || !deleteUnchanged_ ||
      !deleteAll_) {
    setError(error, path_.string() + ": " + message);
    close();
    return false;
  }
  db_ = std::move(db);
  return true;
}

// The statements are released before the connection, since they belong to it.
void PendingRequestStore::close() {
  insert_.reset();
  select_.reset();
  selectIdentifiers_.reset();
  deleteOne_.reset();
  deleteUnchanged_.reset();
  deleteAll_.reset();
  db_.reset();
}

// Always returns false, so callers can write `return done || failed(...)`.
bool PendingRequestStore::failed(std::string* error, const std::string& reason) {
  setError(error, path_.string() + ": " + reason);
  // A transaction a failure left open would hold the file's write lock for good: roll it back,
  // or start with a fresh connection at the next call.
  if (db_ && db_->inTransaction() && !db_->execute("ROLLBACK")) close();
  return false;
}

bool PendingRequestStore::add(const UNNotificationRequest& request, std::string* error) {
  // Encoding touches no store state, so it runs before the lock is taken.
  auto stored = PendingRequestCoding::encode(request);
  if (!stored) {
    setError(error, "the request \"" + request.identifier() +
                        "\" holds a value that cannot be stored (user info must be property-list "
                        "values and finite numbers)");
    return false;
  }
  std::lock_guard lock(mutex_);
  if (!ready(error)) return false;
  // One statement: SQLite makes it one transaction. REPLACE deletes the old row and inserts a
  // new one, so a replaced request moves to the end of the list.
  const bool bound = insert_->bindText(1, request.identifier()) &&
                     insert_->bindText(2, stored->request) &&
                     insert_->bindText(3, stored->userInfo);
  const bool done = bound && insert_->step() == Step::done;
  // The message is read before reset(), which may replace the connection's last message.
  const std::string reason = db_->errorMessage();
  insert_->reset();
  return done || failed(error, reason);
}

// Walks the rows in position order, reusing cached entries whose texts match. For example, suppose
// the last listing held positions 1 (A), 2 (B) and 3 (C), then B was removed and C replaced at
// position 5. Row 1 matches the cursor and is reused. For row 5, the cursor entry B differs, so
// the cursor skips past positions below 5, reaches the end, and C is decoded fresh.
std::optional<std::vector<UNNotificationRequest>> PendingRequestStore::requests(
    std::string* error, std::size_t* skipped) {
  std::vector<UNNotificationRequest> out;
  std::size_t unreadable = 0;
  std::lock_guard lock(mutex_);
  if (!ready(error)) return std::nullopt;
  std::vector<DecodedRow> listing;
  listing.reserve(decoded_.size());
  out.reserve(decoded_.size());
  std::size_t cursor = 0;  // where the last listing is up to
  Step step;
  while ((step = select_->step()) == Step::row) {
    const std::int64_t position = select_->columnInt64(0);
    const std::string_view request = select_->columnText(2).value_or("");
    const std::string_view userInfo = select_->columnText(3).value_or("");
    auto same = [&](const DecodedRow& row) {
      return row.request == request && row.userInfo == userInfo;
    };
    // The row at this place of the last listing, else the one at this position.
    bool met = cursor < decoded_.size() && same(decoded_[cursor]);
    if (!met) {
      while (cursor < decoded_.size() && decoded_[cursor].position < position) ++cursor;
      met = cursor < decoded_.size() && same(decoded_[cursor]);
    }
    if (met) {
      listing.push_back(std::move(decoded_[cursor++]));
      // A matched entry may come from a row with the same texts at another position, such as a
      // request removed and added again, so the current position is stamped on it.
      listing.back().position = position;
    } else if (auto decoded = PendingRequestCoding::decode("", request, userInfo)) {
      listing.push_back(DecodedRow{position, std::string(request), std::string(userInfo),
                                   decoded->contentPointer(), decoded->trigger()});
    } else {
      ++unreadable;
      continue;
    }
    // The identifier is read from each row, because cached entries are matched on texts alone and
    // were decoded with an empty identifier.
    UNNotificationRequest read(std::string(select_->columnText(1).value_or("")),
                               listing.back().content, listing.back().trigger);
    read.storedVersion_ = position;
    out.push_back(std::move(read));
  }
  const std::string reason = db_->errorMessage();
  select_->reset();
  // The cache is replaced even when stepping failed, so it holds only the rows seen in this pass.
  // Unreadable rows are never cached, so they are decoded again on each call.
  decoded_ = std::move(listing);
  if (step == Step::error) {
    failed(error, reason);
    return std::nullopt;
  }
  // `skipped` is set only on success.
  if (skipped) *skipped = unreadable;
  return out;
}

std::optional<std::vector<std::string>> PendingRequestStore::identifiers(std::string* error) {
  std::lock_guard lock(mutex_);
  if (!ready(error)) return std::nullopt;
  std::vector<std::string> out;
  Step step;
  while ((step = selectIdentifiers_->step()) == Step::row) {
    out.emplace_back(selectIdentifiers_->columnText(0).value_or(""));
  }
  const std::string reason = db_->errorMessage();
  selectIdentifiers_->reset();
  if (step == Step::error) {
    failed(error, reason);
    return std::nullopt;
  }
  return out;
}

// Every deletion runs in one BEGIN IMMEDIATE transaction, which takes the write lock at the start.
// Either all of them commit, or failed() rolls the whole set back. A row counts as removed only
// when the statement changed one, so a duplicate or unknown identifier is not listed. With a count
// of zero, no lock is taken and the database is not opened; `removed` comes back empty and the
// call returns true.
template <typename Bind>
bool PendingRequestStore::removeRows(Statement statement, std::size_t count, Bind bind,
                                     std::vector<std::string>* removed, std::string* error) {
  std::vector<std::string> gone;
  if (count > 0) {
    std::lock_guard lock(mutex_);
    if (!ready(error)) return false;
    // The pointer to member picks which prepared statement this call deletes with.
    SQLiteStatement& erase = *(this->*statement);
    if (!db_->execute("BEGIN IMMEDIATE")) return failed(error, db_->errorMessage());
    for (std::size_t i = 0; i < count; ++i) {
      // A null result means binding failed, and it is treated like a failed step.
      const std::string* identifier = bind(erase, i);
      const bool done = identifier && erase.step() == Step::done;
      const std::string reason = db_->errorMessage();
      erase.reset();
      if (!done) return failed(error, reason);
      if (db_->changes() > 0) gone.push_back(*identifier);
    }
    if (!db_->execute("COMMIT")) return failed(error, db_->errorMessage());
  }
  if (removed) *removed = std::move(gone);
  return true;
}

// Deletes by identifier alone, whatever version the row now holds.
bool PendingRequestStore::remove(const std::vector<std::string>& identifiers,
                                 std::vector<std::string>* removed, std::string* error) {
  return removeRows(
      &PendingRequestStore::deleteOne_, identifiers.size(),
      [&](SQLiteStatement& erase, std::size_t i) {
        return erase.bindText(1, identifiers[i]) ? &identifiers[i] : nullptr;
      },
      removed, error);
}

// A request whose row was replaced since it was read now has a different position, so its delete
// matches nothing and the new row stays. A request never read from the store has version 0, which
// no AUTOINCREMENT position takes, so it removes nothing.
bool PendingRequestStore::removeUnchanged(const std::vector<UNNotificationRequest>& requests,
                                          std::vector<std::string>* removed, std::string* error) {
  return removeRows(
      &PendingRequestStore::deleteUnchanged_, requests.size(),
      [&](SQLiteStatement& erase, std::size_t i) {
        const UNNotificationRequest& request = requests[i];
        return erase.bindInt64(1, request.storedVersion_) && erase.bindText(2, request.identifier())
                   ? &request.identifier()
                   : nullptr;
      },
      removed, error);
}

bool PendingRequestStore::removeAll(std::string* error) {
  std::lock_guard lock(mutex_);
  if (!ready(error)) return false;
  // A single statement, so SQLite runs it as its own transaction without BEGIN or COMMIT.
  const bool done = deleteAll_->step() == Step::done;
  const std::string reason = db_->errorMessage();
  deleteAll_->reset();
  return done || failed(error, reason);
}

}  // namespace platform
