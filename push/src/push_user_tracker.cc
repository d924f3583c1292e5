/*
 * Sends a "last_activity" JSON record to the tracking URL on the first activation and whenever the
 * user id changes, and retries failed HTTP replies with growing delays. All state is guarded by
 * mutex_. The *Locked methods build an Outgoing while holding the lock, and transmit sends it or
 * logs its problem after the lock is released. isRequesting_ lets only one record be in flight at
 * a time, and a change seen meanwhile only sets isLUIDDidChanged_, which is sent after a
 * successful reply. Replies return on the main queue through a weak pointer, so a tracker that has
 * been destroyed simply drops them.
 */
#include "OrvantaPushKit/push_user_tracker.h"

#include <chrono>
#include <cmath>

#include "OrvantaPushKit/ov_push_logger.h"
#include "OrvantaPushKit/ov_push_persistent_data.h"
#include "OrvantaPushKit/ov_push_request.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/json.h"
#include "platform/urlsession/url_session.h"
#include "push_endpoints.h"

namespace pushkit {

namespace {

using Data = OVPushPersistentData;

// The most retries one process makes, over all its records.
constexpr int kMaximumRetries = 5;

void log(std::string message) {
  OVPushLogger::addLog([&] { return std::move(message); });
}

// Seconds since 1970 now, truncated towards zero (0 before 1970).
std::uint64_t nowSeconds() {
  const double now = std::trunc(platform::Clock::now());
  return now > 0 ? static_cast<std::uint64_t>(now) : 0;
}

}  // namespace

// A record ready to go, or why none could be made (logged once the lock is released).
struct PushUserTracker::Outgoing {
  // An empty request means nothing can be sent, and problem then holds the line to log.
  std::optional<platform::URLRequest> request;
  std::string body;
  std::string problem;
};

std::shared_ptr<PushUserTracker> PushUserTracker::make(std::optional<std::string> luid) {
  // The tracker is made through a shared_ptr because transmit and the retry path call
  // weak_from_this, which needs an owning shared_ptr.
  return std::shared_ptr<PushUserTracker>(new PushUserTracker(std::move(luid)));
}

std::uint64_t PushUserTracker::activeTimestamp() const {
  std::lock_guard lock(mutex_);
  return activeTimestamp_;
}

std::optional<std::string> PushUserTracker::luid() const {
  std::lock_guard lock(mutex_);
  return luid_;
}

bool PushUserTracker::isLUIDDidChanged() const {
  std::lock_guard lock(mutex_);
  return isLUIDDidChanged_;
}

bool PushUserTracker::isFinishedLaunch() const {
  std::lock_guard lock(mutex_);
  return isFinishedLaunch_;
}

int PushUserTracker::retryAttempt() const {
  std::lock_guard lock(mutex_);
  return retryAttempt_;
}

bool PushUserTracker::isRequesting() const {
  std::lock_guard lock(mutex_);
  return isRequesting_;
}

void PushUserTracker::updateLUID(const std::optional<std::string>& luid) {
  std::optional<Outgoing> outgoing;
  {
    std::lock_guard lock(mutex_);
    // The comparison runs before the assignment, and a change between null and a value also
    // counts.
    const bool changed = luid_ != luid;
    luid_ = luid;
    // The id is persisted even when it has not changed.
    Data::set(luid, Data::kLuid);
    outgoing = markLocked(changed);
  }
  transmit(std::move(outgoing));
}

void PushUserTracker::markLUIDChanged(bool changed) {
  std::optional<Outgoing> outgoing;
  {
    std::lock_guard lock(mutex_);
    outgoing = markLocked(changed);
  }
  transmit(std::move(outgoing));
}

void PushUserTracker::appDidBecomeActive() {
  std::optional<Outgoing> outgoing;
  {
    std::lock_guard lock(mutex_);
    // Only the first activation counts, and later calls do nothing.
    if (isFinishedLaunch_) return;
    isFinishedLaunch_ = true;
    // This timestamp is reused by every later send until markLocked refreshes it.
    activeTimestamp_ = nowSeconds();
    outgoing = prepareLocked();
  }
  transmit(std::move(outgoing));
}

// This does not check isRequesting_. The retry timer relies on that, because the flag is still
// true from the failed attempt.
void PushUserTracker::sendLastActivity() {
  std::optional<Outgoing> outgoing;
  {
    std::lock_guard lock(mutex_);
    outgoing = prepareLocked();
  }
  transmit(std::move(outgoing));
}

std::optional<PushUserTracker::Outgoing> PushUserTracker::markLocked(bool changed) {
  mutex_.assertHeld();
  isLUIDDidChanged_ = changed;
  // The flag takes the given value even when nothing is sent now. Before launch, the first record
  // picks it up, and while a request is in flight the success handler does.
  if (!isFinishedLaunch_ || isRequesting_ || !changed) return std::nullopt;
  // The timestamp is refreshed only when a send actually starts.
  activeTimestamp_ = nowSeconds();
  return prepareLocked();
}

std::optional<PushUserTracker::Outgoing> PushUserTracker::prepareLocked() {
  mutex_.assertHeld();
  const std::string trackingURL = settings::trackingURL();
  auto url = platform::URL::string(trackingURL);
  if (!url) {
    // The flag is reset so that a later trigger can try again.
    isRequesting_ = false;
    return Outgoing{
        std::nullopt,
        {},
        "[LastActivity] not sent: the tracking URL '" + trackingURL + "' does not parse"};
  }
  // From here on a record is under way, so a change found below rides on it rather than
  // starting a second one.
  isRequesting_ = true;
  if (isLUIDDidChanged_) {
    isLUIDDidChanged_ = false;
    auto stored = Data::string(Data::kLuid);
    Data::set(stored, Data::kLuid);
    // The in-memory id is compared with the persisted one. The pending change is then folded into
    // this record unless the two differ.
    if (stored != luid_) {
      // Changed outside the kit: a new change, reported again once this record is through.
      luid_ = std::move(stored);
      isLUIDDidChanged_ = true;
    }
  }
  platform::Dictionary record{
      {"scope", "velmar"},
      {"type", "last_activity"},
      {"production_id", PushCredentials::productionId()},
      {"luid", luid_.value_or("")},
      {"last_activity_time", static_cast<unsigned long long>(activeTimestamp_)}};
  auto body = platform::JSONSerialization::data(platform::Value(std::move(record)),
                                                platform::JSONSerialization::prettyPrinted);
  if (!body) {
    isRequesting_ = false;
    return Outgoing{std::nullopt,
                    {},
                    "[LastActivity] not sent: the record cannot be written as JSON (the user id "
                    "or the production id is not UTF-8 text)"};
  }
  // The request has a 60-second timeout.
  platform::URLRequest request(*url, platform::URLRequestCachePolicy::useProtocolCachePolicy, 60);
  request.httpMethod = "POST";
  request.httpBody = platform::Data(body->begin(), body->end());
  request.setValue("application/json", "content-type");
  // The reply's body is never read: keep at most this much of it.
  request.bodyLengthLimit = 64 * 1024;
  return Outgoing{std::move(request), std::move(*body), {}};
}

void PushUserTracker::transmit(std::optional<Outgoing> outgoing) {
  // nullopt means no send was due, for example because one was already in flight.
  if (!outgoing) return;
  if (!outgoing->request) {
    log(std::move(outgoing->problem));
    return;
  }
  log("[LastActivity] send " + outgoing->request->url.absoluteString() +
      "\nbody: " + outgoing->body);
  std::weak_ptr<PushUserTracker> weakSelf = weak_from_this();
  // The completion ignores the data and the error, and only the response decides what happens
  // next.
  auto task = platform::URLSession::shared().dataTask(
      std::move(*outgoing->request),
      [weakSelf](std::optional<platform::Data>, platform::URLResponsePtr response,
                 std::optional<platform::Error>) {
        // The weak pointer keeps the task from holding the tracker alive.
        platform::DispatchQueue::main().async([weakSelf, response = std::move(response)] {
          if (auto self = weakSelf.lock()) self->handleLastActivityResponse(response);
        });
      });
  task->resume();
}

void PushUserTracker::handleLastActivityResponse(const platform::URLResponsePtr& response) {
  const platform::HTTPURLResponse* http = platform::asHTTPResponse(response);
  std::optional<Outgoing> outgoing;
  std::string message;
  int retryDelay = 0;
  {
    std::lock_guard lock(mutex_);
    // A transport failure with no HTTP response is not retried and does not count towards
    // retryAttempt_.
    if (!http) {
      isRequesting_ = false;
      message = "[LastActivity] failure: no HTTP response, not retried";
    } else if (http->statusCode() >= 200 && http->statusCode() <= 299) {
      isRequesting_ = false;
      message = "[LastActivity] success";
      // A change noted during the request is sent right away, and transmit runs below after the
      // lock is released.
      if (isLUIDDidChanged_) outgoing = prepareLocked();
    } else if (retryAttempt_ >= kMaximumRetries) {
      isRequesting_ = false;
      message = "[LastActivity] failure: HTTP " + std::to_string(http->statusCode()) +
                ", no retries left, dropped";
    } else {
      // isRequesting_ stays true during the wait, so other triggers only mark a change.
      ++retryAttempt_;
      // Retries 1 to 5 wait 2, 4, 8, 16 and 32 seconds.
      retryDelay = 1 << retryAttempt_;
      message = "[LastActivity] failure: HTTP " + std::to_string(http->statusCode()) + ", retry " +
                std::to_string(retryAttempt_) + " in " + std::to_string(retryDelay) + " s";
    }
  }
  log(std::move(message));
  if (retryDelay > 0) {
    std::weak_ptr<PushUserTracker> weakSelf = weak_from_this();
    platform::DispatchQueue::main().asyncAfter(std::chrono::seconds(retryDelay), [weakSelf] {
      // The retry rebuilds the record from the current id and the stored timestamp.
      if (auto self = weakSelf.lock()) self->sendLastActivity();
    });
  }
  transmit(std::move(outgoing));
}

}  // namespace pushkit
