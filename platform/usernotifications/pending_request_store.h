// The app's pending notification requests, kept whole in its notification store file.
#pragma once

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

// The stored form of one request: compact JSON of its whole content (title, subtitle, body,
// badge, sound, interruption level, user info with every value's kind kept, attachments,
// category and thread) and its trigger (calendar components, time interval with its start, or
// push). Stateless; safe from any thread.
struct PendingRequestCoding {
  // The stored text of `request`; nothing when its user info holds a value that cannot be
  // stored (an opaque object) or a number JSON cannot hold.
  static std::optional<std::string> encode(const UNNotificationRequest& request);
  // The request stored as `text` under `identifier`; nothing when the text is not a stored form.
  static std::optional<UNNotificationRequest> decode(std::string identifier, std::string_view text);
};

// The pending requests in one SQLite file: one row per request, in the order they were added (a
// replaced request takes the place of its replacement). Every change is one transaction, so a
// crash keeps the old or the new list and another process on the file sees each change whole.
// Safe from any thread: one connection per file, used under the object's lock.
class PendingRequestStore {
 public:
  // The store in `file` (created with its folder on demand); one object per file, kept for the
  // life of the process.
  static PendingRequestStore& at(const std::filesystem::path& file);

  ~PendingRequestStore();
  PendingRequestStore(const PendingRequestStore&) = delete;
  PendingRequestStore& operator=(const PendingRequestStore&) = delete;

  // Stores `request`, replacing one with the same identifier. False, with the reason in
  // `error`, when it cannot be encoded or written; the list is unchanged then.
  bool add(const UNNotificationRequest& request, std::string* error = nullptr);
  // Every stored request in order; nothing when the file cannot be read. A row that is not a
  // stored form (written by something else) is skipped and counted in `skipped`.
  std::optional<std::vector<UNNotificationRequest>> requests(std::string* error = nullptr,
                                                             std::size_t* skipped = nullptr);
  // The identifiers in order, without decoding the requests; empty when the file cannot be read.
  std::vector<std::string> identifiers();
  // Removes the requests with these identifiers (unknown ones are ignored) in one transaction.
  bool remove(const std::vector<std::string>& identifiers, std::string* error = nullptr);
  // Removes every request.
  bool removeAll(std::string* error = nullptr);

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PendingRequestStore(std::filesystem::path path);
  // Opens the file and prepares the statements when that has not succeeded yet. Lock held.
  bool ready(std::string* error);
  bool execute(const char* sql, std::string* error);

  const std::filesystem::path path_;
  std::mutex mutex_;
  std::unique_ptr<SQLiteDatabase> db_;
  std::unique_ptr<SQLiteStatement> insert_, select_, selectIdentifiers_, deleteOne_, deleteAll_;
};

}  // namespace platform
