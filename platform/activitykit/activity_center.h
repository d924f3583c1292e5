// The simulator's side of live activities: the running activities of each app, their endings,
// and the push-to-start token updates the system hands out.
#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

namespace platform {

// Where an activity is in its life; the raw values are the platform's.
enum class ActivityState { active = 0, ended = 1, dismissed = 2, stale = 3 };

// How long an ended activity stays on the lock screen. A plain value.
struct ActivityUIDismissalPolicy {
  enum class Kind { standard, immediate, after };
  Kind kind = Kind::standard;
  Date date;  // for `after`

  // The system's choice (it stays up to four hours).
  static ActivityUIDismissalPolicy defaultPolicy() { return {}; }
  // Removed at once.
  static ActivityUIDismissalPolicy immediate() { return {Kind::immediate, {}}; }
  // Removed at `date` (at most four hours on).
  static ActivityUIDismissalPolicy after(Date date) { return {Kind::after, date}; }

  // "default", "immediate" or "after(<date>)".
  std::string description() const;
  friend bool operator==(const ActivityUIDismissalPolicy&,
                         const ActivityUIDismissalPolicy&) = default;
};

// One activity as the simulator keeps it: its attributes and content state in keyed form.
struct ActivityRecord {
  std::string id;
  std::string attributesType;  // the attributes type's name
  Value attributes;            // a dictionary
  Value contentState;          // a dictionary
  std::optional<Date> staleDate;
  double relevanceScore = 0;
  ActivityState state = ActivityState::active;
};

// One end of an activity, as recorded in this process.
struct ActivityEnding {
  std::string id;
  std::string attributesType;
  bool hadFinalContent = false;
  ActivityUIDismissalPolicy dismissalPolicy;
  // Whether another end was still under way when this one began.
  bool overlapped = false;
};

class PushTokenSubscription;

// The running app's live activities. Activities are kept per app in its data folder
// (System/activities.sqlite), so a program can start some and another process of the same app
// sees them; an activity ended with the immediate policy is removed, one ended otherwise stays
// listed as ended. Push-to-start token updates are fed by the simulator's controls below (a test
// or a host program) to every sequence open at that moment. All operations are safe from any
// thread.
class ActivityCenter {
 public:
  // The centre of the running app.
  static ActivityCenter& current();

  ActivityCenter(const ActivityCenter&) = delete;
  ActivityCenter& operator=(const ActivityCenter&) = delete;

  // The listed activities of `attributesType` (active or ended, not dismissed), oldest first.
  std::vector<ActivityRecord> activities(std::string_view attributesType) const;
  // Starts an activity and returns it; nothing, with `error` set when given, when the user does
  // not allow live activities (ActivityAuthorizationInfo), the system is older than 16.1, or the
  // store cannot be written.
  std::optional<ActivityRecord> request(std::string attributesType, Value attributes,
                                        Value contentState, std::optional<Date> staleDate,
                                        double relevanceScore, Error* error = nullptr);
  // Ends the activity `id` (one not listed is left alone, but the ending is still recorded),
  // taking `contentState` as its final content when given. Completes once the end is done (after
  // endDuration(), when one is set), on the executor it runs on.
  asio::awaitable<void> end(std::string id, std::optional<Value> contentState,
                            ActivityUIDismissalPolicy dismissalPolicy);
  // The ends of this process, in the order they began.
  std::vector<ActivityEnding> endings() const;

  // Simulator controls.
  // How long each end takes (zero by default).
  void setEndDuration(std::chrono::milliseconds duration);
  // Yields `token` to every push-to-start token sequence of `attributesType` open now.
  void sendPushToStartToken(std::string_view attributesType, Data token);
  // Ends every push-to-start token sequence of `attributesType` open now, after the tokens sent
  // to it before.
  void endPushToStartTokenUpdates(std::string_view attributesType);
  // How many push-to-start token sequences of `attributesType` are open.
  std::size_t pushToStartTokenObservers(std::string_view attributesType) const;
  // Forgets the endings recorded and ends every open sequence (between tests).
  void reset();

  // Used by PushTokenUpdates: opens and closes a sequence.
  std::shared_ptr<PushTokenSubscription> subscribe(std::string attributesType);
  void unsubscribe(const PushTokenSubscription* subscription);

 private:
  ActivityCenter() = default;
  // The open sequences of `attributesType`; with `close`, they are also taken off the list.
  std::vector<std::shared_ptr<PushTokenSubscription>> openSequences(std::string_view attributesType,
                                                                    bool close);

  // Held while tokens go out, so every sequence sees them in the same order; taken before mutex_.
  std::mutex sendMutex_;
  mutable std::mutex mutex_;  // guards everything below and the store's read-modify-write steps
  std::vector<ActivityEnding> endings_;
  std::chrono::milliseconds endDuration_{0};
  int endsUnderWay_ = 0;
  std::vector<std::shared_ptr<PushTokenSubscription>> subscriptions_;
};

}  // namespace platform
