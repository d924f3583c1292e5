/*
 * Keeps live activities as records in a per-app user-defaults store and feeds push-to-start tokens
 * to the open sequences. Each store change is a read-modify-write of the whole "activities"
 * dictionary under mutex_, with records passing through encodeRecord and decodeRecord. end()
 * records its ending first, waits endDuration_ outside the lock, then rewrites or removes the
 * record. For tokens, the simulator controls take sendMutex_, copy the matching subscriptions
 * under mutex_ and send outside it, while PushTokenUpdates::next() receives from the channel and
 * unsubscribes once the end marker or an error arrives.
 */
#include "platform/activitykit/activity_center.h"

#include <algorithm>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/activitykit/activity_authorization.h"
#include "platform/activitykit/push_token_updates.h"
#include "platform/dispatch/concurrency.h"
#include "platform/foundation/description.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/uuid.h"

namespace platform {

// One open push-to-start token sequence: a channel the simulator sends to from any thread.
// Nothing (std::nullopt) marks the end.
class PushTokenSubscription {
 public:
  using Channel =
      asio::experimental::concurrent_channel<void(asio::error_code, std::optional<Data>)>;
  // Room for the tokens that arrive before the observer takes them.
  static constexpr std::size_t kBuffer = 256;

  explicit PushTokenSubscription(std::string attributesType)
      : attributesType(std::move(attributesType)), channel(globalExecutor(), kBuffer) {}

  // The send is detached, so the sender does not wait for an observer to receive, and values from
  // one sender keep their order in the channel.
  void send(std::optional<Data> token) {
    channel.async_send(asio::error_code{}, std::move(token), asio::detached);
  }

  const std::string attributesType;
  Channel channel;
};

namespace {

constexpr const char* kActivitiesKey = "activities";

// Each call asks for the suite at System/activities.sqlite under the application directory;
// nothing here caches it.
UserDefaults& store() {
  return UserDefaults::suite(FileManager::defaultManager().applicationDirectory() / "System" /
                             "activities.sqlite");
}

// A missing entry reads as an empty dictionary, so the first request starts from nothing.
Dictionary storedActivities() { return store().dictionary(kActivitiesKey).value_or(Dictionary{}); }

// The id is not written into the value: it is the dictionary key, and decodeRecord takes it back
// from there. staleDate is written only when set.
Value encodeRecord(const ActivityRecord& record) {
  Dictionary out{{"attributesType", record.attributesType},
                 {"attributes", record.attributes},
                 {"contentState", record.contentState},
                 {"relevanceScore", record.relevanceScore},
                 {"state", static_cast<long long>(record.state)}};
  if (record.staleDate) out.set("staleDate", *record.staleDate);
  return Value(std::move(out));
}

// Returns nothing unless the entry is a dictionary with a string attributesType, an attributes and
// a contentState; staleDate and relevanceScore are optional and keep their defaults when absent or
// of another type.
std::optional<ActivityRecord> decodeRecord(const std::string& id, const Value& value) {
  const Dictionary* fields = value.asDictionary();
  if (!fields) return std::nullopt;
  const Value* type = fields->find("attributesType");
  const Value* attributes = fields->find("attributes");
  const Value* contentState = fields->find("contentState");
  if (!type || !type->asString() || !attributes || !contentState) return std::nullopt;
  ActivityRecord record;
  record.id = id;
  record.attributesType = *type->asString();
  record.attributes = *attributes;
  record.contentState = *contentState;
  if (const Value* stale = fields->find("staleDate"); stale && stale->asDate()) {
    record.staleDate = *stale->asDate();
  }
  if (const Value* score = fields->find("relevanceScore"); score && score->asNumber()) {
    record.relevanceScore = *score->asNumber();
  }
  const Value* state = fields->find("state");
  const auto raw = state ? state->asInt64() : std::nullopt;
  // A missing or out-of-range state falls back to active: a stored 2 reads as dismissed, a stored
  // 7 as active.
  record.state =
      raw && *raw >= 0 && *raw <= 3 ? static_cast<ActivityState>(*raw) : ActivityState::active;
  return record;
}

// request() uses code 0 for a system that is too old, 1 for not allowed and 2 for a failed store
// write.
Error activityError(std::int64_t code, const std::string& text) {
  Error error{"ActivityKit.ActivityAuthorizationError", code, {}};
  error.userInfo.set(NSLocalizedDescriptionKey, text);
  return error;
}

}  // namespace

std::string ActivityUIDismissalPolicy::description() const {
  switch (kind) {
    case Kind::standard:
      return "default";
    case Kind::immediate:
      return "immediate";
    case Kind::after:
      return "after(" + platform::description(Value(date)) + ")";
  }
  return "default";
}

ActivityCenter& ActivityCenter::current() {
  // Allocated once and never deleted, so the centre stays usable while statics are destroyed at
  // exit.
  static auto* center = new ActivityCenter;
  return *center;
}

// Decodes every stored entry under mutex_ and skips the ones that fail to decode, belong to
// another type or are dismissed; ended records are still returned.
std::vector<ActivityRecord> ActivityCenter::activities(std::string_view attributesType) const {
  std::vector<ActivityRecord> out;
  std::lock_guard lock(mutex_);
  for (const auto& [id, value] : storedActivities()) {
    auto record = decodeRecord(id, value);
    if (record && record->attributesType == attributesType &&
        record->state != ActivityState::dismissed) {
      out.push_back(std::move(*record));
    }
  }
  return out;
}

std::optional<ActivityRecord> ActivityCenter::request(std::string attributesType, Value attributes,
                                                      Value contentState,
                                                      std::optional<Date> staleDate,
                                                      double relevanceScore, Error* error) {
  // The version check comes first, so an old system reports code 0 even when activities are also
  // disabled.
  if (!DeviceProfile::current().systemVersionAtLeast(16, 1)) {
    if (error) *error = activityError(0, "Live activities need system 16.1 or later");
    return std::nullopt;
  }
  if (!ActivityAuthorizationInfo().areActivitiesEnabled()) {
    if (error) *error = activityError(1, "Live activities are not allowed for this app");
    return std::nullopt;
  }
  // A fresh UUID string becomes both the record's id and its dictionary key.
  ActivityRecord record{UUID().uuidString(),
                        std::move(attributesType),
                        std::move(attributes),
                        std::move(contentState),
                        staleDate,
                        relevanceScore,
                        ActivityState::active};
  // Holding the lock across the read, the set and the write means two requests in this process
  // cannot each write back a dictionary that lacks the other's record.
  std::lock_guard lock(mutex_);
  Dictionary all = storedActivities();
  all.set(record.id, encodeRecord(record));
  // On a failed write the unsaved dictionary is dropped, so the record is not kept and nothing is
  // returned.
  if (!store().set(Value(std::move(all)), kActivitiesKey)) {
    if (error) *error = activityError(2, "The activity could not be stored");
    return std::nullopt;
  }
  return record;
}

asio::awaitable<void> ActivityCenter::end(std::string id, std::optional<Value> contentState,
                                          ActivityUIDismissalPolicy dismissalPolicy) {
  std::chrono::milliseconds duration;
  std::string attributesType;
  {
    // The ending is recorded before any wait, so endings() lists it in start order while it is
    // still pending, and also when `id` is not stored (attributesType then stays empty).
    std::lock_guard lock(mutex_);
    Dictionary all = storedActivities();
    if (const Value* stored = all.find(id)) {
      if (auto record = decodeRecord(id, *stored)) attributesType = record->attributesType;
    }
    // overlapped shows whether an earlier end is still running: two ends started together give
    // false for the first (endsUnderWay_ goes from 0 to 1) and true for the second (1 to 2).
    endings_.push_back(ActivityEnding{id, attributesType, contentState.has_value(), dismissalPolicy,
                                      endsUnderWay_ > 0});
    ++endsUnderWay_;
    // The duration is copied under the lock, so a setEndDuration() during the wait affects only
    // later ends.
    duration = endDuration_;
  }
  // The wait runs without mutex_, so other calls go on meanwhile; a zero or negative duration
  // skips the timer.
  if (duration.count() > 0) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
  }
  std::lock_guard lock(mutex_);
  // The count drops here before the lookup, so it also goes down when the record has since gone.
  --endsUnderWay_;
  Dictionary all = storedActivities();
  const Value* stored = all.find(id);
  auto record = stored ? decodeRecord(id, *stored) : std::nullopt;
  // An id that is now missing or cannot be decoded leaves the store untouched.
  if (!record) co_return;
  // Only the immediate policy removes the entry; any other policy keeps it as ended, with the
  // final content when one was given.
  if (dismissalPolicy.kind == ActivityUIDismissalPolicy::Kind::immediate) {
    all.erase(id);
  } else {
    record->state = ActivityState::ended;
    if (contentState) record->contentState = std::move(*contentState);
    all.set(id, encodeRecord(*record));
  }
  store().set(Value(std::move(all)), kActivitiesKey);
}

std::vector<ActivityEnding> ActivityCenter::endings() const {
  std::lock_guard lock(mutex_);
  return endings_;
}

void ActivityCenter::setEndDuration(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  endDuration_ = duration;
}

// Copies the matching subscriptions so the caller can send after mutex_ is released; with `close`
// they are also erased, so later sends and unsubscribe() no longer find them.
std::vector<std::shared_ptr<PushTokenSubscription>> ActivityCenter::openSequences(
    std::string_view attributesType, bool close) {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<PushTokenSubscription>> out;
  std::erase_if(subscriptions_, [&](const auto& subscription) {
    if (subscription->attributesType != attributesType) return false;
    out.push_back(subscription);
    return close;
  });
  return out;
}

void ActivityCenter::sendPushToStartToken(std::string_view attributesType, Data token) {
  // sendMutex_ lets one sender work at a time, so two concurrent tokens reach every sequence in
  // the same order; mutex_ is taken only inside openSequences, which keeps the
  // sendMutex_-then-mutex_ order.
  std::lock_guard order(sendMutex_);
  for (const auto& subscription : openSequences(attributesType, false)) subscription->send(token);
}

void ActivityCenter::endPushToStartTokenUpdates(std::string_view attributesType) {
  std::lock_guard order(sendMutex_);
  // The sequences leave the list before the end marker goes out, and the marker queues behind the
  // tokens already sent, so observers receive those first.
  for (const auto& subscription : openSequences(attributesType, true)) {
    subscription->send(std::nullopt);
  }
}

std::size_t ActivityCenter::pushToStartTokenObservers(std::string_view attributesType) const {
  std::lock_guard lock(mutex_);
  return std::count_if(subscriptions_.begin(), subscriptions_.end(),
                       [&](const auto& s) { return s->attributesType == attributesType; });
}

void ActivityCenter::reset() {
  // Taking sendMutex_ first keeps token sends from interleaving with the end markers; the store
  // and endsUnderWay_ are left as they are.
  std::lock_guard order(sendMutex_);
  std::vector<std::shared_ptr<PushTokenSubscription>> open;
  {
    std::lock_guard lock(mutex_);
    endings_.clear();
    endDuration_ = std::chrono::milliseconds(0);
    open.swap(subscriptions_);
  }
  for (const auto& subscription : open) subscription->send(std::nullopt);
}

std::shared_ptr<PushTokenSubscription> ActivityCenter::subscribe(std::string attributesType) {
  // The subscription is made outside the lock; only the append to the list needs mutex_.
  auto subscription = std::make_shared<PushTokenSubscription>(std::move(attributesType));
  std::lock_guard lock(mutex_);
  subscriptions_.push_back(subscription);
  return subscription;
}

void ActivityCenter::unsubscribe(const PushTokenSubscription* subscription) {
  std::shared_ptr<PushTokenSubscription> removed;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto it = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                         [&](const auto& s) { return s.get() == subscription; });
  // A sequence that endPushToStartTokenUpdates() or reset() already took off the list is not
  // found, and nothing happens.
  if (it == subscriptions_.end()) return;
  removed = std::move(*it);
  subscriptions_.erase(it);
}

PushTokenUpdates::~PushTokenUpdates() {
  // subscription_ is null after a move or after next() has seen the end.
  if (subscription_) ActivityCenter::current().unsubscribe(subscription_.get());
}

asio::awaitable<std::optional<Data>> PushTokenUpdates::next() {
  // A sequence that has already ended, or was moved from, returns nothing at once.
  if (!subscription_) co_return std::nullopt;
  auto [error, token] = co_await subscription_->channel.async_receive(
      asio::experimental::as_tuple(asio::use_awaitable));
  // An error or the end marker closes the sequence: it is unsubscribed and dropped, so later calls
  // return nothing without waiting.
  if (error || !token) {
    ActivityCenter::current().unsubscribe(subscription_.get());
    subscription_.reset();
    co_return std::nullopt;
  }
  co_return token;
}

}  // namespace platform
