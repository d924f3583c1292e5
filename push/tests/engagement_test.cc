// Engagement reporting: push clicks and their category, the app start, deep links.
#include <gtest/gtest.h>

#include <atomic>

#include "OrvantaPushKit/app_start_manager.h"
#include "OrvantaPushKit/notification_response.h"
#include "OrvantaPushKit/ov_push.h"
#include "OrvantaPushKit/ov_push_persistent_data.h"
#include "platform/foundation/calendar.h"
#include "platform/uikit/application.h"
#include "platform/usernotifications/notification_center.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::Dictionary;
using platform::UNAuthorizationStatus;
using platform::UNNotificationInterruptionLevel;
using platform::UNNotificationSetting;
using platform::UNUserNotificationCenter;
using platform::Value;
using pushkit::AppStartManager;
using pushkit::Authorization;
using pushkit::OVPush;
using Data = pushkit::OVPushPersistentData;

// 2026-03-27T10:00:00Z, a Friday: noon in Berlin.
constexpr double kFriday = 1774605600;

// A tapped notification with `userInfo`, as the system hands it to the app.
std::shared_ptr<const platform::UNNotificationResponse> tap(
    Dictionary userInfo, bool remote,
    UNNotificationInterruptionLevel level = UNNotificationInterruptionLevel::active) {
  // The content's interruption level feeds the category rule, and remote picks the trigger that
  // decides whether a click reports type "online" or "local".
  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  content->setTitle("Daily Sudoku");
  content->setUserInfo(std::move(userInfo));
  content->setInterruptionLevel(level);
  std::shared_ptr<const platform::UNNotificationTrigger> trigger;
  if (remote) {
    trigger = std::make_shared<platform::UNPushNotificationTrigger>();
  } else {
    // A non-repeating one-hour interval trigger stands for any local notification.
    trigger = platform::UNTimeIntervalNotificationTrigger::make(3600, false);
  }
  // The notification is dated kFriday, the same moment the fixture pins the clock to.
  return std::make_shared<platform::UNNotificationResponse>(platform::UNNotification(
      platform::UNNotificationRequest("n-1", content, trigger), platform::Date{kFriday}));
}

// Casts raw numbers, so tables can feed values the enums do not name, such as time-sensitive
// setting 7 or status 9.
platform::UNNotificationSettings settingsOf(std::int64_t status, std::int64_t timeSensitive) {
  return {static_cast<UNAuthorizationStatus>(status),
          static_cast<UNNotificationSetting>(timeSensitive)};
}

class EngagementTest : public PushKitTest {
 protected:
  void SetUp() override {
    PushKitTest::SetUp();
    // Pins the clock so that first_open and the stored start of day do not depend on when the test
    // runs.
    platform::Clock::setNow(kFriday);
  }
  void TearDown() override {
    platform::Clock::setNow(std::nullopt);
    // Returns the shared app to active, since a test may end with it in the background.
    platform::UIApplication::shared().becomeActive();
    PushKitTest::TearDown();
  }
  // Activates `manager`: waits for the app start the first time, and lets a later activation's
  // settings answer land.
  void activate(AppStartManager& manager) {
    // isEventLogged is false only before the first app start, so it tells whether this activation
    // should produce one.
    const bool first = !manager.isEventLogged();
    manager.didBecomeActive();
    if (first) {
      ASSERT_TRUE(pumpUntil([&] { return manager.isEventLogged(); }));
    } else {
      // A later activation sends no app start to wait for, so this runs main for a fixed 100 ms to
      // let its settings answer land.
      platform::RunLoop::runMainUntil([] { return false; }, 100ms);
    }
  }
  void setDevice(const char* timeZone) {
    auto profile = platform::DeviceProfile::current();
    // Only the time zone changes; the rest of the current profile is kept.
    profile.timeZone = timeZone;
    platform::DeviceProfile::setCurrent(profile);
  }
};

TEST(NotificationCategory, RuleOverEverySettingsValue) {
  using Level = UNNotificationInterruptionLevel;
  struct Case {
    std::int64_t status;         // raw platform value
    std::int64_t timeSensitive;  // raw platform value
    Level level;
    const char* category;
  };
  // Provisional (3) gives "0" whatever the content. Otherwise the result is "2" exactly when the
  // time-sensitive setting is enabled (raw 2) and the level is timeSensitive, e.g. 2/2 with
  // critical gives "1" and 9/0 with timeSensitive gives "1"; every remaining case is "1".
  const Case cases[] = {
      {3, 2, Level::timeSensitive, "0"},  // provisional wins whatever the content
      {3, 0, Level::active, "0"},        {2, 2, Level::timeSensitive, "2"},
      {2, 2, Level::active, "1"},        {2, 2, Level::critical, "1"},
      {2, 1, Level::timeSensitive, "1"},  // disabled
      {2, 0, Level::timeSensitive, "1"},  // not supported
      {2, 7, Level::timeSensitive, "1"},  // a value this system does not know
      {1, 2, Level::timeSensitive, "2"},  // the rule does not look at other statuses
      {0, 2, Level::passive, "1"},       {4, 2, Level::timeSensitive, "2"},  // ephemeral
      {9, 0, Level::timeSensitive, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.timeSensitive));
    auto response = tap({}, false, c.level);
    auto made = pushkit::makeNotificationResponse(response, settingsOf(c.status, c.timeSensitive));
    EXPECT_EQ(pushkit::description(made.category), c.category);
    // The made value wraps the very same response pointer, not a copy.
    EXPECT_EQ(made.response, response);
  }
  // Only known raw categories convert; 3 and -1 give none.
  EXPECT_EQ(pushkit::NotificationCategoryFromRaw(2), pushkit::NotificationCategory::timeSensitive);
  EXPECT_FALSE(pushkit::NotificationCategoryFromRaw(3));
  EXPECT_FALSE(pushkit::NotificationCategoryFromRaw(-1));
}

TEST_F(EngagementTest, PushClickParameters) {
  struct Case {
    const char* name;
    Dictionary userInfo;
    bool remote;
    Dictionary expected;
  };
  const Case cases[] = {
      {"remote big image with a sound",
       {{"vmr_id", "p4"},
        {"vmr_style", "4"},
        {"vmr_content_id", "c4"},
        {"vmr_disturb_type", 2},
        {"aps", Dictionary{{"sound", "chime.caf"}}}},
       true,
       {{"push_id", "p4"},
        {"style", "normal"},
        {"type", "online"},
        {"content_id", "c4"},
        {"kind", "bigimage"},
        {"voice", "chime.caf"},
        {"disturb_type", "2"},
        {"category", "1"}}},
      {"local without anything",
       {},
       false,
       {{"push_id", "void"},
        {"style", "normal"},
        {"type", "local"},
        {"content_id", "void"},
        {"kind", "text"},
        {"voice", "no"},
        {"disturb_type", "0"},
        {"category", "1"}}},
      {"style 2", {{"vmr_style", "2"}}, true, {{"kind", "text"}}},
      {"style 3", {{"vmr_style", "3"}}, true, {{"kind", "image"}}},
      {"style 5", {{"vmr_style", "5"}}, false, {{"kind", "image"}}},
      {"style out of range", {{"vmr_style", "9"}}, false, {{"kind", "text"}}},
      {"rule as sent", {{"vmr_disturb_type", 7}}, false, {{"disturb_type", "7"}}},
  };
  // One OVPush for all cases, so the source left by the last tap can be checked after the loop.
  OVPush push;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh delegate per case, so events() finds this case's click only.
    delegate_ = std::make_shared<RecordingDelegate>();
    pushkit::PushDelegateReference::set(delegate_);
    // Settings 2/1 mean authorized with time-sensitive disabled, so every case here expects
    // category "1".
    push.reportPushClick(tap(c.userInfo, c.remote), settingsOf(2, 1));
    auto clicks = events("vmr_push_click");
    ASSERT_EQ(clicks.size(), 1u);
    for (const auto& [key, value] : c.expected) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(clicks[0].parameters.find(key));
      EXPECT_EQ(*clicks[0].parameters.find(key), value);
    }
    EXPECT_EQ(*clicks[0].parameters.find("sdk_version"), Value("1.9.3.0"));
    // Only the two full cases check key order and that every value is text; the one-key cases
    // check just the derived field. The style cases show 2 and 9 giving "text", 3 and 5 "image", 4
    // "bigimage", and a missing style "text", while disturb type 7, an integer, is sent as the
    // text "7".
    if (c.expected.size() > 1) {  // every parameter, in the table's order, all texts
      std::vector<std::string> keys;
      for (const auto& [key, value] : clicks[0].parameters) {
        keys.push_back(key);
        EXPECT_TRUE(value.isString()) << key;
      }
      EXPECT_EQ(keys,
                (std::vector<std::string>{"push_id", "style", "type", "content_id", "kind", "voice",
                                          "disturb_type", "category", "sdk_version"}));
    }
  }
  // The tap became the source of the app start.
  auto source = push.appStartManager()->source();
  // The last table case is a local tap, so the source is a local notification.
  ASSERT_TRUE(source.isNotification());
  EXPECT_EQ(source.notification->type, pushkit::NotificationType::local);
}

TEST_F(EngagementTest, AppStartParametersByStatusSwitchAndSource) {
  struct Case {
    const char* name;
    Authorization::Status status;
    bool pushSwitch;
    bool tapped;
    Dictionary expected;
  };
  using S = Authorization::Status;
  const Case cases[] = {
      {"normal, authorized",
       S::authorized,
       true,
       false,
       {{"source", "normal"},
        {"push_id", "void"},
        {"type", "void"},
        {"first_open", "yes"},
        {"permission", "on"},
        {"content_id", "void"},
        {"state", 2},
        {"category", "void"}}},
      {"provisional counts as permission",
       S::provisional,
       true,
       false,
       {{"permission", "on"}, {"state", 3}}},
      {"switch off", S::authorized, false, false, {{"permission", "off"}, {"state", 2}}},
      {"denied", S::denied, true, false, {{"permission", "off"}, {"state", 1}}},
      {"not determined", S::notDetermined, true, false, {{"permission", "off"}, {"state", 0}}},
      {"after a tap",
       S::authorized,
       true,
       true,
       {{"source", "push"},
        {"push_id", "p9"},
        {"type", "online"},
        {"content_id", "c9"},
        {"category", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The push switch lives in persistent data, and the report combines it with the status to
    // decide permission.
    Data::setIsSettingsPermissionsOn(c.pushSwitch);
    delegate_ = std::make_shared<RecordingDelegate>();
    pushkit::PushDelegateReference::set(delegate_);
    // A new manager per case, so neither a source nor the logged flag carries over.
    auto manager = AppStartManager::make(Authorization::make());
    if (c.tapped) {
      // A timeSensitive tap with settings 2/2 is why the "after a tap" case expects category "2".
      manager->setSource(
          pushkit::makeNotificationResponse(tap({{"vmr_id", "p9"}, {"vmr_content_id", "c9"}}, true,
                                                UNNotificationInterruptionLevel::timeSensitive),
                                            settingsOf(2, 2)));
    }
    // Reports directly with the given status, without an activation. permission is "on" only for
    // authorized or provisional with the switch on, and state is 0 for notDetermined, 1 denied, 2
    // authorized and 3 provisional.
    manager->reportAppStart(c.status);
    EXPECT_TRUE(manager->isEventLogged());
    auto starts = events("vmr_app_start");
    ASSERT_EQ(starts.size(), 1u);
    const Dictionary& p = starts[0].parameters;
    for (const auto& [key, value] : c.expected) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(p.find(key));
      EXPECT_EQ(*p.find(key), value);
    }
    // "state" is the one integer; every other value is text.
    for (const auto& [key, value] : p) EXPECT_EQ(value.isInteger(), key == "state") << key;
    EXPECT_EQ(manager->source().isNotification(), c.tapped);  // the report leaves it alone
  }
}

TEST_F(EngagementTest, OneAppStartPerProcessWhileEveryActivationPrunesAndRunsTheHook) {
  UNUserNotificationCenter::current().setAuthorizationStatus(UNAuthorizationStatus::ephemeral);
  std::atomic<int> removals{0};
  // Counts removal passes over pending notifications; each activation makes one.
  UNUserNotificationCenter::current().setPendingRemovalObserver([&](auto&, auto&) { ++removals; });
  auto authorization = Authorization::make();
  auto manager = AppStartManager::make(authorization);
  int hookRuns = 0;
  // One hook is set before the first activation and another before the second; the third finds
  // none, which gives the count of 2 below.
  authorization->setOpenSystemSettingCompletion([&] { ++hookRuns; });

  activate(*manager);
  authorization->setOpenSystemSettingCompletion([&] { ++hookRuns; });
  activate(*manager);
  activate(*manager);
  EXPECT_EQ(hookRuns, 2);  // each pending hook once
  EXPECT_FALSE(authorization->openSystemSettingCompletion());
  // Three activations make three removal passes, although only one app start is sent.
  ASSERT_TRUE(pumpUntil([&] { return removals == 3; }));
  auto starts = events("vmr_app_start");
  ASSERT_EQ(starts.size(), 1u);
  // An unexpected platform status reads as denied; the report still runs.
  EXPECT_EQ(*starts[0].parameters.find("state"), Value(1));
  EXPECT_TRUE(starts[0].onMain);
  UNUserNotificationCenter::current().setPendingRemovalObserver(nullptr);
}

TEST_F(EngagementTest, FirstOpenFollowsTheStartOfTheDay) {
  struct Case {
    const char* name;
    double now;
    const char* timeZone;
    const char* firstOpen;
  };
  // Cases run in order and share stored data: each one's first_open depends on the start of day
  // the previous case stored. It is "yes" whenever the current start of day differs from the
  // stored one, in either direction, as the New York case shows.
  const Case cases[] = {
      {"first start ever", kFriday, "Europe/Berlin", "yes"},
      {"later the same day", kFriday + 10 * 3600, "Europe/Berlin", "no"},  // 22:00 in Berlin
      {"next day", kFriday + 13 * 3600, "Europe/Berlin", "yes"},           // 01:00 Saturday
      {"same day again", kFriday + 20 * 3600, "Europe/Berlin", "no"},
      // In New York it is still Friday evening: another start of the day.
      {"time zone moved back", kFriday + 20 * 3600, "America/New_York", "yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Clock::setNow(c.now);
    setDevice(c.timeZone);
    delegate_ = std::make_shared<RecordingDelegate>();
    pushkit::PushDelegateReference::set(delegate_);
    // A new manager per case sends its own app start; "no" comes only from the stored start of
    // day, not from the manager's logged flag.
    AppStartManager::make(Authorization::make())->reportAppStart(Authorization::Status::authorized);
    ASSERT_EQ(events("vmr_app_start").size(), 1u);
    EXPECT_EQ(*events("vmr_app_start")[0].parameters.find("first_open"), Value(c.firstOpen));
    // Each report stores the start of the current day in the device's time zone.
    EXPECT_EQ(Data::doubleValue(Data::kStartOfLastLaunchTime),
              platform::Calendar::current().startOfDay({c.now}).secondsSince1970);
  }
}

TEST_F(EngagementTest, SourceFollowsTapsAndTheBackground) {
  OVPush push;
  auto& app = platform::UIApplication::shared();
  auto manager = push.appStartManager();
  EXPECT_EQ(push.appStartManager(), manager);  // created once
  EXPECT_FALSE(manager->source().isNotification());

  // Taps are handled asynchronously, so the test waits for each click event.
  push.userNotificationCenter(tap({{"vmr_id", "first"}}, false));
  ASSERT_TRUE(pumpUntil([&] { return events("vmr_push_click").size() == 1; }));
  push.userNotificationCenter(tap({{"vmr_id", "second"}}, true));
  ASSERT_TRUE(pumpUntil([&] { return events("vmr_push_click").size() == 2; }));
  EXPECT_TRUE(events("vmr_push_click")[1].onMain);
  // The latest tap replaces the source, so it names "second".
  ASSERT_TRUE(manager->source().isNotification());
  EXPECT_EQ(manager->source().notification->data.pushId(), "second");

  app.enterBackground();  // on the main thread: handled at once
  EXPECT_FALSE(manager->source().isNotification());
  push.userNotificationCenter(tap({{"vmr_id", "third"}}, true));
  ASSERT_TRUE(pumpUntil([&] { return events("vmr_push_click").size() == 3; }));
  // The tap made in the background becomes the source that the first activation's app start
  // reports.
  app.becomeActive();
  activate(*manager);
  auto starts = events("vmr_app_start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(*starts[0].parameters.find("source"), Value("push"));
  EXPECT_EQ(*starts[0].parameters.find("push_id"), Value("third"));
  EXPECT_EQ(*starts[0].parameters.find("type"), Value("online"));

  // Back from the background in the same process: no second app start; a gone manager ignores
  // the background.
  app.enterBackground();
  app.becomeActive();
  activate(*manager);
  EXPECT_EQ(events("vmr_app_start").size(), 1u);
  // The second background cleared the source, and the activation after it set no new one.
  EXPECT_FALSE(manager->source().isNotification());
  // make's result has no other owner, so the weak pointer expires at once; the background that
  // follows must not reach that manager.
  std::weak_ptr<AppStartManager> gone = AppStartManager::make(Authorization::make());
  EXPECT_TRUE(gone.expired());
  app.enterBackground();
}

TEST_F(EngagementTest, LiveActivityDeepLinks) {
  struct Case {
    const char* url;
    std::optional<std::string> type;  // nothing: ignored
  };
  // Only a source exactly equal to liveactivity counts: case differs or a trailing encoded space,
  // and the link is ignored. For a repeated item the last one wins, a last item without a value
  // removes that key, a missing or valueless type reports empty text, and type is percent-decoded.
  const Case cases[] = {
      {"orvantagrid://open?source=liveactivity&type=daily", "daily"},
      {"orvantagrid://open?source=liveactivity", ""},
      {"orvantagrid://open?type=streak&source=liveactivity", "streak"},
      {"orvantagrid://open?source=LiveActivity&type=daily", std::nullopt},
      {"orvantagrid://open?source=liveactivity%20&type=daily", std::nullopt},
      {"orvantagrid://open?type=daily", std::nullopt},
      {"orvantagrid://widget", std::nullopt},
      {"orvantagrid://open?source=push&source=liveactivity", ""},       // a later item replaces
      {"orvantagrid://open?source=liveactivity&source", std::nullopt},  // no value removes
      {"orvantagrid://open?source=liveactivity&type=a&type=b", "b"},
      {"orvantagrid://open?source=liveactivity&type=a&type", ""},
      {"orvantagrid://open?source=liveactivity&type=caf%C3%A9", "caf\xC3\xA9"},
  };
  // One manager serves every case; each case swaps only the delegate.
  auto manager = AppStartManager::make(Authorization::make());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    delegate_ = std::make_shared<RecordingDelegate>();
    pushkit::PushDelegateReference::set(delegate_);
    int handled = 0;
    auto url = platform::URL::string(c.url);
    ASSERT_TRUE(url);
    // The handler runs only when the link is a live-activity link, and then exactly once.
    manager->handleOpenURL(*url, [&] { ++handled; });
    auto clicks = events("vmr_live_activity_click");
    EXPECT_EQ(handled, c.type ? 1 : 0);
    ASSERT_EQ(clicks.size(), c.type ? 1u : 0u);
    if (c.type) {
      EXPECT_EQ(clicks[0].parameters, (Dictionary{{"type", *c.type}, {"sdk_version", "1.9.3.0"}}));
    }
  }
  // Without a handler the event still goes out.
  delegate_ = std::make_shared<RecordingDelegate>();
  pushkit::PushDelegateReference::set(delegate_);
  // The overload without a handler still sends the event.
  manager->handleOpenURL(*platform::URL::string("orvantagrid://x?source=liveactivity"));
  EXPECT_EQ(events("vmr_live_activity_click").size(), 1u);
}

}  // namespace
