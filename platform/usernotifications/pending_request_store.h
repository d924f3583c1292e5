// The app's pending notification requests, kept whole in its notification store file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usernotifications/notification_content.h"

namespace platform {

class SQLiteDatabase;
class SQLiteStatement;

// The pending requests in one SQLite file (PendingRequestCoding's stored form): table
// pending_requests, one row (position, identifier, request, user_info) per request, in the order
// they were added. A replaced request is a new row at the end, so a row's position names one
// version of its request for good. Every change is one transaction, so a crash keeps the old or
// the new list and another process on the file sees each change whole. The store runs only its
// own statements on the file: triggers and views stored there never run. Safe from any thread:
// one connection per object, used under the object's lock; a file that cannot be opened is tried
// again at the next call.
class PendingRequestStore {
 public:
  // The store in `file` (created with its folder on demand); one object per file, kept for the
  // life of the process.
  static PendingRequestStore& at(const std::filesystem::path& file);
  // A store object on `file` of its own, apart from the one at() shares, with a connection of
  // its own (a tool or a test that checks a file).
  static std::unique_ptr<PendingRequestStore> makeDetached(const std::filesystem::path& file);

  ~PendingRequestStore();
  PendingRequestStore(const PendingRequestStore&) = delete;
  PendingRequestStore& operator=(const PendingRequestStore&) = delete;

  // Stores `request`, replacing one with the same identifier. False, with the reason in
  // `error`, when it cannot be encoded or written; the list is unchanged then.
  bool add(const UNNotificationRequest& request, std::string* error = nullptr);
  // Every stored request in order, each marked as the version it read (for removeUnchanged());
  // nothing, with the reason, when the file cannot be read. A row that is not a stored form
  // (written by something else) is skipped and counted in `skipped`.
  std::optional<std::vector<UNNotificationRequest>> requests(std::string* error = nullptr,
                                                             std::size_t* skipped = nullptr);
  // The identifiers in order, without decoding the requests; nothing, with the reason, when the
  // file cannot be read.
  std::optional<std::vector<std::string>> identifiers(std::string* error = nullptr);
  // Removes the requests with these identifiers (unknown ones are ignored) in one transaction;
  // `removed` gets the identifiers of the requests removed. False, with the reason, when the
  // file cannot be changed: nothing is removed then.
  bool remove(const std::vector<std::string>& identifiers,
              std::vector<std::string>* removed = nullptr, std::string* error = nullptr);
  // Removes each of `requests` that is still stored as this file's requests() read it: one
  // replaced or removed since, or not read from this file, is left alone. One transaction;
  // `removed` and the result as remove() says.
  bool removeUnchanged(const std::vector<UNNotificationRequest>& requests,
                       std::vector<std::string>* removed = nullptr, std::string* error = nullptr);
  // Removes every request.
  bool removeAll(std::string* error = nullptr);

  const std::filesystem::path& path() const { return path_; }

 private:
  // One row of a listing: its stored texts and the request parts decoded from them.
  struct DecodedRow {
    std::int64_t position;
    std::string request, userInfo;
    std::shared_ptr<const UNNotificationContent> content;
    std::shared_ptr<const UNNotificationTrigger> trigger;
  };

  explicit PendingRequestStore(std::filesystem::path path);
  // Opens the file and prepares the statements when that has not succeeded yet. Lock held.
  bool ready(std::string* error);
  // Drops the connection and its statements; the next call opens the file again. Lock held.
  void close();
  // Records a failed change: its reason in `error`, and no transaction left open. Lock held.
  bool failed(std::string* error, const std::string& reason);
  using Statement = std::unique_ptr<SQLiteStatement> PendingRequestStore::*;
  // Deletes with `statement` (bound for each of `count` rows by `bind`, which returns the
  // identifier it bound) in one transaction.
  template <typename Bind>
  bool removeRows(Statement statement, std::size_t count, Bind bind,
                  std::vector<std::string>* removed, std::string* error);

  const std::filesystem::path path_;
  std::mutex mutex_;
  std::unique_ptr<SQLiteDatabase> db_;
  std::unique_ptr<SQLiteStatement> insert_, select_, selectIdentifiers_, deleteOne_,
      deleteUnchanged_, deleteAll_;
  // The rows of the last listing, in order: a row met again with the same texts is not decoded
  // again (the listing at each activation meets the same requests).
  std::vector<DecodedRow> decoded_;
};

}  // namespace platform
