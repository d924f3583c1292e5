// Live activities: the attributes type, ending every activity, observing push-to-start tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

#include "OrvantaPushKit/live_activity_attributes.h"
#include "OrvantaPushKit/ov_push.h"
#include "OrvantaPushKit/token_manager.h"
#include "platform/activitykit/activity.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::ActivityCenter;
using pushkit::LiveActivityAttributes;
using pushkit::OVPush;
using pushtools::PushBackend;
using LiveActivity = platform::Activity<LiveActivityAttributes>;

// received() counts only requests posted to this path, so a registration sent to any other path
// would not show up.
constexpr const char* kLiveActivityPath = "velmar/v1/live_activity_token_register";

// Before each test the fixture turns live activities on and sets the LUID to "U1", which the
// registration request carries. After each test it resets the activity centre so activities,
// endings and observers do not leak into the next test.
class LiveActivityTest : public PushKitTest {
 protected:
  void SetUp() override {
    PushKitTest::SetUp();
    pushkit::TokenManager::shared().setIsLiveActivityEnabled(true);
    pushkit::TokenManager::shared().updateLUID("U1");
  }
  void TearDown() override {
    ActivityCenter::current().reset();
    PushKitTest::TearDown();
  }
  // Changes only the system version, on a copy of the current device profile, then installs the
  // copy, so every other profile field stays as it was.
  void useSystem(const char* version) {
    auto profile = platform::DeviceProfile::current();
    profile.systemVersion = version;
    platform::DeviceProfile::setCurrent(profile);
  }
  // The string's raw bytes become the token, so "\xA1" is a single byte; the expected results show
  // it as "a1".
  static void send(const std::string& token) {
    ActivityCenter::current().sendPushToStartToken(LiveActivityAttributes::typeName,
                                                   platform::Data(token.begin(), token.end()));
  }
  // The tokens handed to registration, in order (requests then go out in parallel).
  static std::vector<std::string> registered() {
    // rfind at position 0 is a starts-with test; whatever follows the prefix is taken as the
    // logged token.
    const std::string prefix = "[Token] 注册 pushToStartToken: ";
    std::vector<std::string> out;
    for (const auto& line : logLines()) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    }
    return out;
  }
  // The tokens the backend received, sorted.
  std::vector<std::string> received() const {
    std::vector<std::string> out;
    // Requests arrive in no fixed order, hence the sort. A request with no JSON or no string
    // activity_token becomes "?", so it still counts toward the size and fails the comparison.
    for (const auto& r : backend_.received(kLiveActivityPath)) {
      const platform::Value* token = r.json ? r.json->find("activity_token") : nullptr;
      out.push_back(token && token->asString() ? *token->asString() : "?");
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // How many observer log lines were written.
  static int tokenLines() {
    int count = 0;
    for (const auto& line : logLines()) count += line.rfind("启动令牌上报结果", 0) == 0;
    return count;
  }
};

// Attributes encode as just their name. ContentState decoding ignores the unknown "extra" key but
// fails without "type", and re-encoding writes only "type". ContentState hashes like its type
// string, so equal types merge: {"a","a","b"} holds 2.
TEST(LiveActivityAttributes, KeyedCodingEqualityAndHash) {
  auto text = platform::JSONEncoder().encode(LiveActivityAttributes{"streak"});
  EXPECT_EQ(text, R"({"name":"streak"})");
  auto state = platform::JSONDecoder().decode<LiveActivityAttributes::ContentState>(
      std::string_view(R"({"type":"daily","extra":1})"));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->type, "daily");
  EXPECT_FALSE(platform::JSONDecoder().decode<LiveActivityAttributes::ContentState>(
      std::string_view(R"({"kind":"daily"})")));
  EXPECT_EQ(platform::JSONEncoder().encode(*state), R"({"type":"daily"})");
  std::unordered_set<LiveActivityAttributes::ContentState> states{{"a"}, {"a"}, {"b"}};
  EXPECT_EQ(states.size(), 2u);
  EXPECT_EQ(std::hash<LiveActivityAttributes::ContentState>{}({"a"}),
            std::hash<std::string>{}("a"));
  EXPECT_EQ(LiveActivityAttributes::typeName, "LiveActivityAttributes");
}

// With each end taking 20 ms, closeActivity must end the three activities in start order, with no
// final content and immediate dismissal, and no end may overlap another.
TEST_F(LiveActivityTest, CloseActivityEndsEveryActivityOneAfterAnotherAtOnce) {
  std::vector<std::string> ids;
  for (const char* name : {"one", "two", "three"}) {
    auto activity = LiveActivity::request({name}, {{"daily"}});
    ASSERT_TRUE(activity);
    ids.push_back(activity->id());
  }
  // Each end takes a while, so ends that were not awaited one by one would overlap.
  ActivityCenter::current().setEndDuration(20ms);
  OVPush push;
  push.closeActivity();
  ASSERT_TRUE(pumpUntil([] { return ActivityCenter::current().endings().size() == 3; }));
  ASSERT_TRUE(pumpUntil([] { return LiveActivity::activities().empty(); }));
  const auto endings = ActivityCenter::current().endings();
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(endings[i].id, ids[i]);
    EXPECT_FALSE(endings[i].hadFinalContent);
    EXPECT_EQ(endings[i].dismissalPolicy, platform::ActivityUIDismissalPolicy::immediate());
    EXPECT_FALSE(endings[i].overlapped);
  }
}

// Each case clears the backend and the log and uses a new observer. Only a token equal to the one
// just before is skipped, so A, B, A registers three times. An empty first token is not
// registered, yet every token sent still writes one observer line.
TEST_F(LiveActivityTest, EachObserverRegistersEveryTokenThatDiffersFromItsLast) {
  struct Case {
    const char* name;
    std::vector<std::string> tokens;
    std::vector<std::string> registered;
  };
  const Case cases[] = {
      {"the same token twice", {"\xA1", "\xA1"}, {"a1"}},
      {"A, B, A", {"\xA1", "\xB2", "\xA1"}, {"a1", "b2", "a1"}},
      {"an empty token first", {"", "\x0A\xFF"}, {"0aff"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.reset();
    pushkit::OVPushLogger::setAllLog("");
    OVPush push;
    push.observeActivityToken();
    for (const auto& token : c.tokens) send(token);
    ASSERT_TRUE(pumpUntil([&] { return registered().size() == c.registered.size(); }));
    ASSERT_TRUE(pumpUntil([&] { return tokenLines() == static_cast<int>(c.tokens.size()); }));
    // After the stream ends, 50 ms of main-loop time lets any unexpected extra registration appear
    // before the exact comparison.
    ActivityCenter::current().endPushToStartTokenUpdates(LiveActivityAttributes::typeName);
    platform::RunLoop::runMainUntil([] { return false; }, 50ms);
    EXPECT_EQ(registered(), c.registered);
    ASSERT_TRUE(pumpUntil([&] { return received().size() == c.registered.size(); }));
    auto sorted = c.registered;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(received(), sorted);
  }
  // These checks see only the last case, since each case reset the log and the backend; its single
  // 0aff token is the first and only request.
  EXPECT_TRUE(
      logged("启动令牌上报结果：old  pushToStartToken: 0aff, BundleID: com.orvanta.pushtest"));
  EXPECT_TRUE(pumpUntil([] { return logged("[Token] pushToStartToken register success: 0aff"); }));
  const auto request = backend_.received(kLiveActivityPath).at(0);
  EXPECT_TRUE(request.accepted);
  EXPECT_EQ(*request.json->find("attribute_type"), platform::Value("LiveActivityAttributes"));
  EXPECT_EQ(*request.json->find("luid"), platform::Value("U1"));
}

// The second call adds a second observer rather than replacing the first, and the two keep
// separate last tokens.
TEST_F(LiveActivityTest, TwoObserversKeepTheirOwnLastToken) {
  OVPush push;
  push.observeActivityToken();
  send("\xA1");
  push.observeActivityToken();
  EXPECT_EQ(ActivityCenter::current().pushToStartTokenObservers(LiveActivityAttributes::typeName),
            2u);
  send("\xA1");
  send("\xB2");
  // The first observer: a1 (its second a1 repeats), b2; the second: a1, b2.
  ASSERT_TRUE(pumpUntil([&] { return received().size() == 4; }));
  EXPECT_EQ(received(), (std::vector<std::string>{"a1", "a1", "b2", "b2"}));
}

// On system 17.1 both calls do nothing: the activity stays, no observer is added, and no observer
// line is written, even after 50 ms.
TEST_F(LiveActivityTest, NothingBeforeSystem17Point2) {
  ASSERT_TRUE(LiveActivity::request({"kept"}, {{"daily"}}));
  useSystem("17.1");
  OVPush push;
  push.closeActivity();
  push.observeActivityToken();
  EXPECT_EQ(ActivityCenter::current().pushToStartTokenObservers(LiveActivityAttributes::typeName),
            0u);
  platform::RunLoop::runMainUntil([] { return false; }, 50ms);
  EXPECT_TRUE(ActivityCenter::current().endings().empty());
  EXPECT_EQ(LiveActivity::activities().size(), 1u);
  EXPECT_EQ(tokenLines(), 0);
}

}  // namespace
