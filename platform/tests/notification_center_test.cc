#include "platform/usernotifications/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/environment.h"
#include "platform/testing/handoff.h"
#include "platform/testing/temp_home.h"
#include "platform/uikit/application.h"

namespace {

using namespace std::chrono_literals;
using platform::UNAuthorizationStatus;
using platform::UNUserNotificationCenter;
using PromptAnswer = UNUserNotificationCenter::PromptAnswer;

platform::UNNotificationSettings settings() {
  platform::testing::Handoff<platform::UNNotificationSettings> got;
  std::atomic<bool> onMain{true};
  UNUserNotificationCenter::current().getNotificationSettings([&](auto s) {
    onMain = platform::isMainThread();
    got.put(s);
  });
  EXPECT_TRUE(platform::RunLoop::runMainUntil([&] { return got.has(); }, 5s));
  EXPECT_FALSE(onMain);  // a queue of the platform's choosing, not the main one
  return got.get().value_or(platform::UNNotificationSettings{});
}

TEST(NotificationCenter, AuthorizationRequests) {
  struct Case {
    const char* name;
    UNAuthorizationStatus before;
    std::uint64_t options;
    PromptAnswer answer;
    bool granted;
    bool error;
    UNAuthorizationStatus after;
  };
  const Case cases[] = {
      {"grant", UNAuthorizationStatus::notDetermined, 7, PromptAnswer::grant, true, false,
       UNAuthorizationStatus::authorized},
      {"deny", UNAuthorizationStatus::notDetermined, 7, PromptAnswer::deny, false, false,
       UNAuthorizationStatus::denied},
      {"error", UNAuthorizationStatus::notDetermined, 7, PromptAnswer::error, false, true,
       UNAuthorizationStatus::notDetermined},
      {"provisional is quiet", UNAuthorizationStatus::notDetermined, 71, PromptAnswer::deny, true,
       false, UNAuthorizationStatus::provisional},
      {"no second prompt", UNAuthorizationStatus::denied, 7, PromptAnswer::grant, false, false,
       UNAuthorizationStatus::denied},
      {"provisional prompts for full", UNAuthorizationStatus::provisional, 7, PromptAnswer::grant,
       true, false, UNAuthorizationStatus::authorized},
  };
  platform::testing::TempHome home;
  auto& center = UNUserNotificationCenter::current();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    center.setAuthorizationStatus(c.before);
    center.setPromptAnswer(c.answer);
    platform::testing::Handoff<std::pair<bool, bool>> answer;
    center.requestAuthorization(c.options, [&](bool granted, std::optional<platform::Error> e) {
      answer.put(std::make_pair(granted, e.has_value()));
    });
    ASSERT_TRUE(platform::RunLoop::runMainUntil([&] { return answer.has(); }, 5s));
    const auto result = *answer.get();
    EXPECT_EQ(result.first, c.granted);
    EXPECT_EQ(result.second, c.error);
    EXPECT_EQ(settings().authorizationStatus, c.after);
  }
  center.setPromptAnswer(std::nullopt);
}

TEST(NotificationCenter, FirstAnswersComeFromTheDeviceProfile) {
  platform::testing::TempHome home;
  platform::DeviceProfile profile;
  profile.raw.set("notificationAuthorizationStatus", 4);
  profile.raw.set("timeSensitiveSetting", 2);
  platform::DeviceProfile::setCurrent(profile);
  auto s = settings();
  EXPECT_EQ(s.authorizationStatus, UNAuthorizationStatus::ephemeral);
  EXPECT_EQ(s.timeSensitiveSetting, platform::UNNotificationSetting::enabled);
  platform::DeviceProfile::setCurrent(std::nullopt);
}

TEST(NotificationCenter, RemovalOfDeliveredAndPending) {
  platform::testing::TempHome home;
  auto& center = UNUserNotificationCenter::current();
  center.addDeliveredNotification("d1", {{"title", "t"}});
  center.addDeliveredNotification("d2", {});
  center.addPendingRequest("p1", {});
  EXPECT_EQ(center.deliveredNotificationIdentifiers(), (std::vector<std::string>{"d1", "d2"}));
  center.removeAllDeliveredNotifications();
  EXPECT_TRUE(center.deliveredNotificationIdentifiers().empty());
  EXPECT_EQ(center.pendingRequestIdentifiers(), std::vector<std::string>{"p1"});
  center.removeAllPendingNotificationRequests();
  EXPECT_TRUE(center.pendingRequestIdentifiers().empty());
}

// The application object lives next door: URL answers and remote-notification registration.
class TokenCatcher final : public platform::UIApplicationDelegate {
 public:
  std::optional<platform::Data> token;
  std::optional<platform::Error> error;
  void didRegisterForRemoteNotificationsWithDeviceToken(platform::UIApplication&,
                                                        const platform::Data& t) override {
    token = t;
  }
  void didFailToRegisterForRemoteNotificationsWithError(platform::UIApplication&,
                                                        const platform::Error& e) override {
    error = e;
  }
};

TEST(Application, OpensURLsAsTheSimulatorAnswers) {
  platform::testing::TempHome home;
  auto& app = platform::UIApplication::shared();
  using Answer = platform::UIApplication::URLAnswer;
  struct Case {
    const char* url;
    std::optional<Answer> answer;
    bool canOpen, opens;
  };
  const Case cases[] = {
      {platform::UIApplication::openNotificationSettingsURLString, std::nullopt, true, true},
      {"other://x", std::nullopt, false, false},
      {"app-settings://settings", Answer::fails, true, false},
      {"app-settings://settings", Answer::cannotOpen, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = platform::URL::string(c.url);
    ASSERT_TRUE(url);
    app.setURLAnswer(url->scheme(), c.answer);
    EXPECT_EQ(app.canOpenURL(*url), c.canOpen);
    std::optional<bool> opened;
    bool onMain = false;
    app.open(*url, {}, [&](bool ok) {
      opened = ok;
      onMain = platform::isMainThread();
    });
    ASSERT_TRUE(platform::RunLoop::runMainUntil([&] { return opened.has_value(); }, 5s));
    EXPECT_EQ(*opened, c.opens);
    EXPECT_TRUE(onMain);
    app.setURLAnswer(url->scheme(), std::nullopt);
  }
}

TEST(Application, RemoteNotificationRegistrationHandsATokenToTheDelegate) {
  platform::testing::TempHome home;
  auto catcher = std::make_shared<TokenCatcher>();
  auto& app = platform::UIApplication::shared();
  app.setDelegate(catcher);
  auto registerOnce = [&] {
    catcher->token.reset();
    catcher->error.reset();
    app.registerForRemoteNotifications();
    EXPECT_TRUE(platform::RunLoop::runMainUntil(
        [&] { return catcher->token.has_value() || catcher->error.has_value(); }, 5s));
  };
  registerOnce();
  ASSERT_TRUE(catcher->token);
  EXPECT_EQ(catcher->token->size(), 32u);
  const auto first = *catcher->token;
  registerOnce();
  EXPECT_EQ(catcher->token, first);  // stable for the app and home

  platform::DeviceProfile profile;
  profile.raw.set("deviceToken", "00ff10");
  platform::DeviceProfile::setCurrent(profile);
  registerOnce();
  EXPECT_EQ(catcher->token, (platform::Data{0x00, 0xff, 0x10}));
  profile.raw.set("remoteNotificationRegistration", "fail");
  platform::DeviceProfile::setCurrent(profile);
  registerOnce();
  EXPECT_TRUE(catcher->error);
  platform::DeviceProfile::setCurrent(std::nullopt);
  app.setDelegate({});
}

}  // namespace
