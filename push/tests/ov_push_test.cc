/*
 * Exercises the OVPush facade inside the world that PushKitTest builds for each test: a loopback
 * backend, fake messaging and attribution clients, a recording delegate and an empty kit log.
 * Initialisation is checked for trimmed credentials, the order of its log lines, the uninstall
 * sandbox switch and the live-activity permission event. HostAppDelegate stands in for the host
 * app and passes the device token the system delivers on to the kit, so that backend registration
 * can follow once a user id is known. The other tests follow activation, tapped notifications,
 * opened URLs and user ids out to the tracker, the token manager and the delegate.
 */
#include "OrvantaPushKit/ov_push.h"

#include <gtest/gtest.h>

#include "OrvantaPushKit/ov_push_persistent_data.h"
#include "OrvantaPushKit/token_manager.h"
#include "platform/uikit/application.h"
#include "platform/usernotifications/notification_response.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::Dictionary;
using platform::Value;
using pushkit::OVPush;

// The host app's side of remote-notification registration: hands the token to the kit.
class HostAppDelegate final : public platform::UIApplicationDelegate {
 public:
  // Holds the last token the system delivered; tests pump the main queue until it is set, which
  // shows the hand-over happened.
  std::optional<platform::Data> token;
  int calls = 0;
  void didRegisterForRemoteNotificationsWithDeviceToken(
      platform::UIApplication&, const platform::Data& deviceToken) override {
    ++calls;
    token = deviceToken;
    // This forwarding is what makes the fake messaging client hold the same token the app
    // received.
    OVPush::shared().registerAPNSToken(deviceToken);
  }
};

class OVPushTest : public PushKitTest {
 protected:
  void SetUp() override {
    PushKitTest::SetUp();
    // Installed after the base setup, so a token delivered after initialisation reaches the kit
    // through this delegate.
    platform::UIApplication::shared().setDelegate(appDelegate_);
  }
  void TearDown() override {
    // Removed before the base teardown drains the main queue, so a delivery that is still pending
    // finds no delegate to pass it on.
    platform::UIApplication::shared().setDelegate({});
    PushKitTest::TearDown();
  }
  // Starts from the current profile, so the test locale and time zone are kept, and changes only
  // the system version and the raw areActivitiesEnabled flag, which the kit reports as the user's
  // live-activity permission.
  void useProfile(const std::string& systemVersion, bool activitiesEnabled) {
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.systemVersion = systemVersion;
    profile.raw.set("areActivitiesEnabled", activitiesEnabled);
    platform::DeviceProfile::setCurrent(profile);
  }

  std::shared_ptr<HostAppDelegate> appDelegate_ = std::make_shared<HostAppDelegate>();
};

TEST_F(OVPushTest, SharedIsOneObjectWithItsAuthorization) {
  EXPECT_EQ(&OVPush::shared(), &OVPush::shared());
  ASSERT_TRUE(OVPush::shared().authorization());
  EXPECT_EQ(OVPush::shared().authorization(), OVPush::shared().authorization());
  EXPECT_STREQ(OVPush::sdkVersion, "1.9.3.0");
}

TEST_F(OVPushTest, InitializeStoresTrimmedCredentialsAndRegistersForRemoteNotifications) {
  auto host = std::make_shared<RecordingDelegate>();
  // The credentials carry surrounding blanks and tabs. The fourth argument turns live-activity
  // support off; the fifth, here true, is logged as isDebugMode and switches the uninstall sandbox
  // on.
  OVPush::initialize("  prod-7\t", " key-3 ", "s3cr3t-value\t", false, true, host);
  EXPECT_EQ(pushkit::PushCredentials::productionId(), "prod-7");
  EXPECT_EQ(pushkit::PushCredentials::keyId(), "key-3");
  EXPECT_EQ(pushkit::PushCredentials::secret(), "s3cr3t-value");
  // The production id is logged raw: the label and a space, then the argument's two leading blanks
  // and trailing tab.
  EXPECT_EQ(logLines().at(0), "productionId:   prod-7\t");
  EXPECT_EQ(logLines().at(1), "[Uninstall] configure: isDebugMode=true");
  EXPECT_EQ(attribution_->sandbox, true);
  EXPECT_TRUE(host->events().empty());  // no live-activity event without support

  // The system hands the device token to the host app, which passes it on; with a user id the
  // device registers with the backend under the trimmed credentials.
  ASSERT_TRUE(pumpUntil([&] { return appDelegate_->token.has_value(); }));
  EXPECT_EQ(appDelegate_->token->size(), 32u);
  EXPECT_EQ(messaging_->apnsToken(), appDelegate_->token);
  pushkit::TokenManager::shared().updateLUID("U1");
  ASSERT_TRUE(pumpUntil([&] { return logged("[Token] ReportToken success!"); }));
  EXPECT_TRUE(backend_.received("velmar/v1/token_register").at(0).accepted);
  // The production id is logged, but the secret must appear nowhere in the accumulated log.
  EXPECT_EQ(pushkit::OVPushLogger::allLog().find("s3cr3t-value"), std::string::npos);

  // Initialising again with debug off switches the sandbox back off and makes the system deliver
  // the token a second time.
  OVPush::initialize("p", "k", "s", false, false, host);
  EXPECT_EQ(attribution_->sandbox, false);
  EXPECT_TRUE(logged("[Uninstall] configure: isDebugMode=false"));
  ASSERT_TRUE(pumpUntil([&] { return appDelegate_->calls == 2; }));
  // The same token again: nothing changed since the successful registration.
  EXPECT_EQ(requestsLogged(), 1);
}

TEST_F(OVPushTest, LiveActivityPermissionAtInitialisation) {
  struct Case {
    const char* name;
    bool supported;
    const char* systemVersion;
    bool allowed;
    std::optional<std::string> event;  // "have_permission", nothing when no event
    bool flag;
  };
  // The token manager's flag is only ever set, so the case that sets it comes last.
  platform::UIApplication::shared().setDelegate({});  // no token hand-over here
  // Reading the table: without host support, or on 17.1, no event is sent. On 17.4 with permission
  // withheld, the event says "no" and the flag stays off. Only the allowed 17.2 case sends "yes"
  // and sets the flag.
  const Case cases[] = {
      {"not supported by the host", false, "17.4", true, std::nullopt, false},
      {"system 17.1", true, "17.1", true, std::nullopt, false},
      {"disallowed by the user", true, "17.4", false, "no", false},
      {"allowed on 17.2", true, "17.2", true, "yes", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useProfile(c.systemVersion, c.allowed);
    auto host = std::make_shared<RecordingDelegate>();
    // Emptied for each case, so logged() sees only the lines written by this case's
    // initialisation.
    pushkit::OVPushLogger::setAllLog("");
    OVPush::initialize("p", "k", "s", c.supported, false, host);
    auto events = host->events();
    EXPECT_EQ(events.size(), c.event ? 1u : 0u);
    if (c.event) {
      EXPECT_EQ(events[0].name, "vmr_live_activity_permission");
      EXPECT_EQ(events[0].parameters,
                (Dictionary{{"have_permission", *c.event}, {"sdk_version", "1.9.3.0"}}));
      EXPECT_TRUE(logged("[Event] Name: vmr_live_activity_permission"));
    }
    // Checked after every case; because the flag only ever goes up, an earlier case that set it
    // would make every later check fail.
    EXPECT_EQ(pushkit::TokenManager::shared().isLiveActivityEnabled(), c.flag);
  }
}

TEST_F(OVPushTest, SwitchesAndUserIdGoThroughTheFacade) {
  OVPush::setIsLogEnabled(false);
  EXPECT_FALSE(pushkit::OVPushLogger::isEnabled());
  OVPush::setIsLogEnabled(true);
  EXPECT_TRUE(OVPush::isLogEnabled());

  auto& push = OVPush::shared();
  EXPECT_TRUE(push.isPushEnabled());
  pushkit::TokenManager::shared().setIsLiveActivityEnabled(false);
  push.setIsPushEnabled(false);
  EXPECT_FALSE(push.isPushEnabled());
  // Turning push off clears local notifications, which the kit logs.
  EXPECT_TRUE(logged("removeAllLocalPush"));

  push.updateLUID("U5");
  EXPECT_TRUE(logged("[Token] 更新CurrentValue - luid = U5"));
  push.setIsPushEnabled(true);
  EXPECT_TRUE(push.isPushEnabled());
  pumpUntil([&] { return logged("[Token] Unreigster"); });
}

TEST_F(OVPushTest, InitializeStepsComeInOrder) {
  useProfile("17.2", true);
  platform::UIApplication::shared().setDelegate({});
  auto host = std::make_shared<RecordingDelegate>();
  OVPush::initialize(" prod-7", "key-3", "s3cr3t-value", true, false, host);
  const auto lines = logLines();
  // With no application delegate, no token is delivered, so initialisation writes exactly three
  // lines: production id, permission event, uninstall configuration.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "productionId:  prod-7");
  EXPECT_EQ(lines[1].rfind("[Event] Name: vmr_live_activity_permission, Parameters: ", 0), 0u);
  EXPECT_EQ(lines[2], "[Uninstall] configure: isDebugMode=false");
  EXPECT_EQ(host->names(), (std::vector<std::string>{"vmr_live_activity_permission"}));
  EXPECT_EQ(attribution_->sandbox, false);
}

TEST_F(OVPushTest, DidBecomeActiveClearsTheBadgeEveryTime) {
  OVPush push;
  auto& app = platform::UIApplication::shared();
  // Two activations show that the badge is cleared every time, not only the first time.
  for (int activation = 1; activation <= 2; ++activation) {
    SCOPED_TRACE(activation);
    app.setApplicationIconBadgeNumber(5);
    push.didBecomeActive(app);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    EXPECT_EQ(logLines().at(0), "didBecomeActive");
    EXPECT_TRUE(push.userTracker()->isFinishedLaunch());
    // Emptied so that the next activation's "didBecomeActive" is again the first log line.
    pushkit::OVPushLogger::setAllLog("");
  }
  ASSERT_TRUE(pumpUntil([&] { return push.appStartManager()->isEventLogged(); }));
  ASSERT_TRUE(pumpUntil([&] { return !push.userTracker()->isRequesting(); }));
  // Despite two activations, the tracker sends a single record and the delegate hears a single
  // app-start event.
  EXPECT_EQ(backend_.received(pushtools::PushBackend::kTrackingPath).size(), 1u);
  EXPECT_EQ(delegate_->names(), (std::vector<std::string>{"vmr_app_start"}));
}

// The tracker accessor is there for the host app; the facade reaches its own tracker directly, so
// an override is never called and cannot divert the reports.
TEST_F(OVPushTest, OverriddenTrackerAccessorIsNeverCalled) {
  // Overrides the virtual tracker accessor so that it counts its calls and hands out a decoy
  // tracker made without an id.
  class Facade final : public OVPush {
   public:
    std::shared_ptr<pushkit::PushUserTracker> userTracker() const override {
      ++calls;
      return decoy;
    }
    mutable int calls = 0;
    std::shared_ptr<pushkit::PushUserTracker> decoy = pushkit::PushUserTracker::make(std::nullopt);
  };
  Facade push;
  push.didBecomeActive(platform::UIApplication::shared());
  // Qualified with OVPush:: so the call reaches the base accessor without virtual dispatch; the
  // test's own calls therefore do not raise the counter.
  ASSERT_TRUE(pumpUntil([&] { return !push.OVPush::userTracker()->isRequesting(); }));
  push.updateLUID("U9");
  EXPECT_EQ(push.calls, 0);
  EXPECT_TRUE(push.OVPush::userTracker()->isFinishedLaunch());
  EXPECT_EQ(push.OVPush::userTracker()->luid(), "U9");
  // The real tracker received the launch and U9; the decoy received neither.
  EXPECT_FALSE(push.decoy->isFinishedLaunch());
  EXPECT_EQ(push.decoy->luid(), std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return !push.OVPush::userTracker()->isRequesting(); }));
}

TEST_F(OVPushTest, TappedNotificationIsLoggedThenReportedOnTheMainQueue) {
  OVPush push;
  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  // vmr_id is the key OVPushData reads as the push id; it is checked at the end through the start
  // manager.
  content->setUserInfo({{"vmr_id", "p7"}});
  auto response = std::make_shared<platform::UNNotificationResponse>(platform::UNNotification(
      platform::UNNotificationRequest("r7", content,
                                      std::make_shared<platform::UNPushNotificationTrigger>()),
      platform::Date{0}));
  // Logs the response at once; the click is reported later, on the main queue.
  push.userNotificationCenter(response);
  EXPECT_EQ(logLines().at(0), "userNotificationCenter: " + response->description());
  EXPECT_TRUE(delegate_->events().empty());  // reported once the settings are known
  ASSERT_TRUE(pumpUntil([&] { return !delegate_->events().empty(); }));
  const auto click = delegate_->events().at(0);
  EXPECT_EQ(click.name, "vmr_push_click");
  EXPECT_TRUE(click.onMain);
  EXPECT_EQ(*click.parameters.find("type"), Value("online"));
  // The tapped notification is also kept as the app-start source and carries the payload's push
  // id.
  EXPECT_EQ(push.appStartManager()->source().notification->data.pushId(), "p7");
}

TEST_F(OVPushTest, OpenedURLsAndUserIdsReachBothReporters) {
  OVPush push;
  int handled = 0;
  // A URL with source=liveactivity is handled: its completion runs and a live-activity click is
  // reported.
  push.appOpenURL(*platform::URL::string("orvantagrid://la?source=liveactivity&type=streak"),
                  [&] { ++handled; });
  // The widget URL is not handled here: its completion is not called and no event is sent.
  push.appOpenURL(*platform::URL::string("orvantagrid://widget"), [&] { ++handled; });
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(delegate_->names(), (std::vector<std::string>{"vmr_live_activity_click"}));

  // The tracker first (its record goes out once the app is launched), then registration.
  push.didBecomeActive(platform::UIApplication::shared());
  // Waiting until the launch record has finished keeps the next tracking request for the user id
  // alone.
  ASSERT_TRUE(pumpUntil([&] { return !push.userTracker()->isRequesting(); }));
  pushkit::OVPushLogger::setAllLog("");
  push.updateLUID("U42");
  EXPECT_EQ(push.userTracker()->luid(), "U42");
  // The id is also persisted and placed in the token manager's cache.
  EXPECT_EQ(pushkit::OVPushPersistentData::string(pushkit::OVPushPersistentData::kLuid), "U42");
  EXPECT_EQ(*pushkit::TokenManager::shared().tokenCache().find("luid"), Value("U42"));
  const auto lines = logLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("[LastActivity] send ", 0), 0u);
  EXPECT_EQ(lines[1], "[Token] 更新CurrentValue - luid = U42");

  // No id: the tracker drops it (and reports ""), registration keeps the last one.
  ASSERT_TRUE(pumpUntil([&] { return !push.userTracker()->isRequesting(); }));
  push.updateLUID(std::nullopt);
  EXPECT_EQ(push.userTracker()->luid(), std::nullopt);
  EXPECT_EQ(*pushkit::TokenManager::shared().tokenCache().find("luid"), Value("U42"));
  ASSERT_TRUE(pumpUntil([&] { return !push.userTracker()->isRequesting(); }));
  const auto records = backend_.received(pushtools::PushBackend::kTrackingPath);
  // Three tracking records: the launch, the one with U42, and the one sent with an empty luid
  // after the id was dropped.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(*records[1].json->find("luid"), Value("U42"));
  EXPECT_EQ(*records[2].json->find("luid"), Value(""));
}

}  // namespace
