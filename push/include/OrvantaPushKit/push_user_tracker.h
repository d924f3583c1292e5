// The last-activity record: posted to the tracking endpoint at the first activation of the
// process and whenever the app's user id changes, with a bounded retry.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/unfair_lock.h"
#include "platform/urlsession/url_request.h"

namespace pushkit {

// Tells the tracking endpoint when the user was last active. One record is in flight at a time:
// a user-id change while one is in flight or waiting for its retry is carried by that record's
// next send. A failed record (an HTTP status outside 200...299) is retried after 2, 4, 8, 16 and
// 32 seconds, at most five retries per process in all; a transport failure ends the attempt.
// Make it with make(): replies and retries hold it weakly. All operations are safe from any
// thread: the fields are guarded by one lock, never held while the kit logs or a request is
// started; replies and retries are handled on the main queue.
class PushUserTracker : public std::enable_shared_from_this<PushUserTracker> {
 public:
  // A tracker whose user id starts as `luid` (the facade passes the stored "luid").
  static std::shared_ptr<PushUserTracker> make(std::optional<std::string> luid);

  PushUserTracker(const PushUserTracker&) = delete;
  PushUserTracker& operator=(const PushUserTracker&) = delete;

  // The fields, read under the lock.
  std::uint64_t activeTimestamp() const;
  std::optional<std::string> luid() const;
  bool isLUIDDidChanged() const;
  bool isFinishedLaunch() const;
  int retryAttempt() const;
  bool isRequesting() const;

  // Takes the new user id (nothing removes it), stores it as "luid" and reports whether it
  // differs from the old one through markLUIDChanged(). Runs on the caller's thread.
  void updateLUID(const std::optional<std::string>& luid);
  // Notes whether a user-id change waits to be reported; when it does, the first activation has
  // happened and no record is under way, stamps now and sends.
  void markLUIDChanged(bool changed);
  // The first call of the process stamps now and sends; later calls do nothing.
  void appDidBecomeActive();
  // Sends the record (pretty-printed JSON: "scope", "type", "production_id", "luid" ("" when
  // absent), "last_activity_time") to the tracking URL. A pending user-id change is taken first,
  // with the id refreshed from the stored "luid". Nothing is sent, and the tracker stays idle,
  // when the URL does not parse or the record cannot be written; the kit log says which.
  void sendLastActivity();
  // The reply (main queue): an HTTP success ends the attempt and resends at once if the user id
  // changed meanwhile; another HTTP status retries (see the class comment) or gives up; no
  // response, or one that is not HTTP, ends the attempt.
  void handleLastActivityResponse(const platform::URLResponsePtr& response);

 private:
  struct Outgoing;
  explicit PushUserTracker(std::optional<std::string> luid) : luid_(std::move(luid)) {}

  // With mutex_ held (checked in builds without NDEBUG): the shared steps of markLUIDChanged()
  // and sendLastActivity(); each returns the record to send, if any.
  std::optional<Outgoing> markLocked(bool changed);
  std::optional<Outgoing> prepareLocked();
  // Without the lock: logs and starts the request.
  void transmit(std::optional<Outgoing> outgoing);

  mutable platform::UnfairMutex mutex_;  // guards the fields below
  std::uint64_t activeTimestamp_ = 0;
  std::optional<std::string> luid_;
  bool isLUIDDidChanged_ = false;
  bool isFinishedLaunch_ = false;
  int retryAttempt_ = 0;
  bool isRequesting_ = false;
};

}  // namespace pushkit
