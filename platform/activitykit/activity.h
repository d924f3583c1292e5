// Live activities of one attributes type: the running list, starting, ending, push-to-start
// tokens.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/activitykit/activity_center.h"
#include "platform/activitykit/push_token_updates.h"
#include "platform/dispatch/concurrency.h"
#include "platform/foundation/json_decoder.h"
#include "platform/foundation/json_encoder.h"

namespace platform {

// A live activity's attributes type: keyed-codable, with a keyed-codable ContentState and its
// type name (`static constexpr std::string_view typeName`), which push-to-start payloads use to
// address it.
template <typename A>
concept ActivityAttributes = SelfEncodable<A> && SelfDecodable<A> &&
    SelfEncodable<typename A::ContentState> && SelfDecodable<typename A::ContentState> && requires {
  { A::typeName } -> std::convertible_to<std::string_view>;
};

// What an activity shows, and until when it is fresh. A plain value.
template <typename State>
struct ActivityContent {
  State state;
  std::optional<Date> staleDate = std::nullopt;
  double relevanceScore = 0;
};

// One live activity of attributes type A: a snapshot taken when it was listed or started. Safe to
// share between threads; end() may be awaited from any executor.
template <ActivityAttributes A>
class Activity {
 public:
  using ContentState = typename A::ContentState;

  // The listed activities of this type (active, or ended and not yet dismissed), oldest first.
  // Entries whose stored form this type cannot decode are left out.
  static std::vector<std::shared_ptr<Activity>> activities() {
    std::vector<std::shared_ptr<Activity>> out;
    for (auto& record : ActivityCenter::current().activities(A::typeName)) {
      if (auto activity = fromRecord(std::move(record))) out.push_back(std::move(activity));
    }
    return out;
  }

  // Starts an activity; nothing (with `error` set when given) when the system refuses it or the
  // values cannot be encoded.
  static std::shared_ptr<Activity> request(const A& attributes,
                                           const ActivityContent<ContentState>& content,
                                           Error* error = nullptr) {
    auto encodedAttributes = JSONEncoder().encodeValue(attributes);
    auto encodedState = JSONEncoder().encodeValue(content.state);
    if (!encodedAttributes || !encodedState) {
      if (error) *error = Error{"ActivityKit.ActivityInputError", 1, {}};
      return nullptr;
    }
    auto record = ActivityCenter::current().request(
        std::string(A::typeName), std::move(*encodedAttributes), std::move(*encodedState),
        content.staleDate, content.relevanceScore, error);
    return record ? fromRecord(std::move(*record)) : nullptr;
  }

  const std::string& id() const { return id_; }
  const A& attributes() const { return attributes_; }
  const ActivityContent<ContentState>& content() const { return content_; }
  ActivityState activityState() const { return state_; }

  // Ends the activity, with `content` as its final content when given; the returned operation
  // completes once the system has ended it. The end runs on the concurrency runtime's shared
  // pool; the awaiting coroutine resumes on its own executor. The operation does not need this
  // object to stay alive.
  asio::awaitable<void> end(std::optional<ActivityContent<ContentState>> content,
                            ActivityUIDismissalPolicy dismissalPolicy) const {
    std::optional<Value> finalState;
    if (content) finalState = JSONEncoder().encodeValue(content->state);
    return asio::co_spawn(
        globalExecutor(),
        ActivityCenter::current().end(id_, std::move(finalState), dismissalPolicy),
        asio::use_awaitable);
  }

  // A new sequence of the push-to-start tokens of this type (see PushTokenUpdates).
  static PushTokenUpdates pushToStartTokenUpdates() {
    return PushTokenUpdates(ActivityCenter::current().subscribe(std::string(A::typeName)));
  }

 private:
  Activity(std::string id, A attributes, ActivityContent<ContentState> content, ActivityState state)
      : id_(std::move(id)),
        attributes_(std::move(attributes)),
        content_(std::move(content)),
        state_(state) {}

  static std::shared_ptr<Activity> fromRecord(ActivityRecord record) {
    auto attributes = JSONDecoder().decodeValue<A>(record.attributes);
    auto state = JSONDecoder().decodeValue<ContentState>(record.contentState);
    if (!attributes || !state) return nullptr;
    return std::shared_ptr<Activity>(new Activity(
        std::move(record.id), std::move(*attributes),
        ActivityContent<ContentState>{std::move(*state), record.staleDate, record.relevanceScore},
        record.state));
  }

  std::string id_;
  A attributes_;
  ActivityContent<ContentState> content_;
  ActivityState state_;
};

}  // namespace platform
