// Live activities: the simulator's list per app, ending, and push-to-start token sequences.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/activitykit/activity.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/environment.h"
#include "platform/testing/temp_home.h"

namespace {

using namespace std::chrono_literals;
using platform::ActivityCenter;
using platform::ActivityUIDismissalPolicy;
using platform::RunLoop;

// The attribute type under test; its typeName is the key the center files activities, endings and
// push-to-start tokens under, as the checks against "MatchAttributes" below show.
struct MatchAttributes {
  static constexpr std::string_view typeName = "MatchAttributes";
  struct ContentState {
    int score = 0;
    void encode(platform::Encoder& e) const { e.encode("score", score); }
    // A stored state without an integer "score" does not decode, so decode gives nothing rather
    // than a default score of zero.
    static std::optional<ContentState> decode(platform::Decoder& d) {
      auto score = d.decode<int>("score");
      if (!score) return std::nullopt;
      return ContentState{*score};
    }
  };
  std::string opponent;
  void encode(platform::Encoder& e) const { e.encode("opponent", opponent); }
  static std::optional<MatchAttributes> decode(platform::Decoder& d) {
    auto opponent = d.decode<std::string>("opponent");
    if (!opponent) return std::nullopt;
    return MatchAttributes{*opponent};
  }
};
using Match = platform::Activity<MatchAttributes>;

// Each test gets its own simulator home through home_; TearDown runs before home_ goes and resets
// the center and the device profile, so activities or a profile set in one test do not reach the
// next.
class ActivityKitTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ActivityCenter::current().reset();
    platform::DeviceProfile::setCurrent(std::nullopt);
  }
  // Runs `operation` on the shared pool and waits for it on the main thread.
  void await(asio::awaitable<void> operation) {
    // Set by the completion handler on a pool thread and read on the main thread, hence atomic.
    std::atomic<bool> done{false};
    asio::co_spawn(platform::globalExecutor(), std::move(operation),
                   [&](std::exception_ptr) { done = true; });
    // Waits at most five seconds; an operation that never completes fails the test here.
    ASSERT_TRUE(RunLoop::runMainUntil([&] { return done.load(); }, 5s));
  }
  platform::testing::TempHome home_;
};

TEST_F(ActivityKitTest, StartedActivitiesAreListedUntilEnded) {
  ASSERT_TRUE(Match::request({"ana"}, {{3}}));
  ASSERT_TRUE(Match::request({"bo"}, {{5}, platform::Date{100}, 0.5}));
  auto listed = Match::activities();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]->attributes().opponent, "ana");
  EXPECT_EQ(listed[1]->content().state.score, 5);
  EXPECT_EQ(listed[1]->content().staleDate, platform::Date{100});
  EXPECT_EQ(listed[1]->activityState(), platform::ActivityState::active);
  EXPECT_NE(listed[0]->id(), listed[1]->id());

  // Ended with the default policy it stays listed as ended, with its final content; ended at
  // once it goes.
  await(listed[0]->end(platform::ActivityContent<MatchAttributes::ContentState>{{9}},
                       ActivityUIDismissalPolicy::defaultPolicy()));
  // Ended with the immediate policy, bo leaves the list; ana, ended with the default policy, stays
  // as ended.
  await(listed[1]->end(std::nullopt, ActivityUIDismissalPolicy::immediate()));
  listed = Match::activities();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]->activityState(), platform::ActivityState::ended);
  EXPECT_EQ(listed[0]->content().state.score, 9);
  // Endings are recorded in the order they happened: ana first, with final content, then bo.
  auto endings = ActivityCenter::current().endings();
  ASSERT_EQ(endings.size(), 2u);
  EXPECT_TRUE(endings[0].hadFinalContent);
  EXPECT_EQ(endings[1].dismissalPolicy, ActivityUIDismissalPolicy::immediate());
  EXPECT_EQ(endings[1].attributesType, "MatchAttributes");

  // Kept per app: another simulator home has none; other types are not listed.
  EXPECT_TRUE(ActivityCenter::current().activities("OtherAttributes").empty());
  // A second home replaces $PLATFORM_HOME for the rest of the test, and the list read under it is
  // empty.
  platform::testing::TempHome other;
  EXPECT_TRUE(Match::activities().empty());
}

TEST_F(ActivityKitTest, RefusedWhenNotAllowedOrTooOld) {
  struct Case {
    const char* version;
    bool allowed;
  };
  // Both cases are refused: 17.4 because activities are turned off, 16.0 although they are
  // allowed.
  for (const Case& c : {Case{"17.4", false}, Case{"16.0", true}}) {
    SCOPED_TRACE(c.version);
    platform::DeviceProfile profile;
    profile.systemVersion = c.version;
    profile.raw.set("areActivitiesEnabled", c.allowed);
    platform::DeviceProfile::setCurrent(profile);
    platform::Error error;
    EXPECT_FALSE(Match::request({"x"}, {{1}}, &error));
    EXPECT_FALSE(error.localizedDescription().empty());
  }
  EXPECT_TRUE(Match::activities().empty());
}

TEST_F(ActivityKitTest, PushToStartTokensReachEveryOpenSequenceInOrderUntilEnded) {
  std::mutex mutex;
  std::vector<std::vector<std::string>> seen(2);
  std::atomic<int> finished{0};
  // Each observer appends every token it receives, as a string of its bytes, under the mutex, and
  // counts itself finished once next() yields nothing.
  auto observe = [&](int index, platform::PushTokenUpdates updates) -> asio::awaitable<void> {
    while (auto token = co_await updates.next()) {
      std::lock_guard lock(mutex);
      seen[index].emplace_back(token->begin(), token->end());
    }
    ++finished;
  };
  asio::co_spawn(platform::globalExecutor(), observe(0, Match::pushToStartTokenUpdates()),
                 asio::detached);
  auto& center = ActivityCenter::current();
  center.sendPushToStartToken("MatchAttributes", {'A'});
  asio::co_spawn(platform::globalExecutor(), observe(1, Match::pushToStartTokenUpdates()),
                 asio::detached);
  // Both sequences are made on this thread as co_spawn's arguments, so both count as observers
  // before either coroutine runs.
  EXPECT_EQ(center.pushToStartTokenObservers("MatchAttributes"), 2u);
  std::thread feeder([&] {
    for (char c : std::string("BCD"))
      center.sendPushToStartToken("MatchAttributes", {std::uint8_t(c)});
    // A token for another type must reach neither sequence.
    center.sendPushToStartToken("OtherAttributes", {'Z'});
    // Ending the updates makes both next() loops end, which is what `finished` waits for.
    center.endPushToStartTokenUpdates("MatchAttributes");
  });
  feeder.join();
  ASSERT_TRUE(RunLoop::runMainUntil([&] { return finished == 2; }, 5s));
  EXPECT_EQ(seen[0], (std::vector<std::string>{"A", "B", "C", "D"}));
  // Sequence 1 was made after 'A' was sent, so it starts at 'B': no earlier token is replayed.
  EXPECT_EQ(seen[1], (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(center.pushToStartTokenObservers("MatchAttributes"), 0u);
}

}  // namespace
