/*
 * Tests the authorization wrapper against a scripted notification center and application. It
 * checks that raw platform statuses fold onto four Status values, that each option reports whether
 * asking could still change anything, and that requestAuthorization sends a request event, then a
 * click or error event, and completes exactly once. Most answers arrive asynchronously, so tests
 * pump the main run loop until a flag flips and then check the callback ran on main. The settings
 * path only stores a hook that a later activation runs, and tests call that hook by hand. The
 * fixture makes a new Authorization per test, and TearDown clears the scripted prompt and
 * settings-URL answers so they do not carry into later tests.
 */
#include "OrvantaPushKit/authorization.h"

#include <gtest/gtest.h>

#include "OrvantaPushKit/push_settings.h"
#include "platform/testing/handoff.h"
#include "platform/uikit/application.h"
#include "platform/usernotifications/notification_center.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::Dictionary;
using platform::UNAuthorizationStatus;
using platform::UNUserNotificationCenter;
using platform::Value;
using pushkit::Authorization;
using pushkit::PushError;
using Status = Authorization::Status;
using Options = Authorization::Options;
using PromptAnswer = UNUserNotificationCenter::PromptAnswer;

// One completion of requestAuthorization, as it arrived.
struct RequestOutcome {
  // Counting lets a test prove the completion ran exactly once, not merely that it ran.
  int calls = 0;
  // Defaults to true, so an EXPECT_FALSE on it passes only if a completion really delivered false.
  bool granted = true;
  std::optional<PushError::Authorization> error;
  // Both thread facts are captured inside the completion, so a main-queue completion can be told
  // apart from one run synchronously on the caller's thread.
  bool onMain = false;
  std::thread::id thread;

  // The lambda captures this, so the RequestOutcome must outlive every completion; each test keeps
  // it on the stack until it has pumped for the result or shown that none comes.
  Authorization::RequestCompletion handler() {
    return [this](bool g, std::optional<PushError::Authorization> e) {
      ++calls;
      granted = g;
      error = e;
      onMain = platform::isMainThread();
      thread = std::this_thread::get_id();
    };
  }
};

// Builds the description a platform error of the SDK's domain gives, e.g. code 1001 yields "The
// operation couldn’t be completed. (<domain> error 1001.)"; the apostrophe is U+2019, so an ASCII
// quote would not match.
std::string errorText(std::int64_t code) {
  return "The operation couldn\u2019t be completed. (" +
         std::string(pushkit::settings::kErrorDomain) + " error " + std::to_string(code) + ".)";
}

class AuthorizationTest : public PushKitTest {
 protected:
  void SetUp() override {
    PushKitTest::SetUp();
    // A new object per test, so a settings hook stored by one test is never found by the next.
    authorization_ = Authorization::make();
  }
  void TearDown() override {
    // The scripted answers are cleared before the base TearDown runs, so the next SetUp starts
    // with no prompt or settings-URL answer.
    center().setPromptAnswer(std::nullopt);
    platform::UIApplication::shared().setURLAnswer("app-settings", std::nullopt);
    PushKitTest::TearDown();
  }
  static UNUserNotificationCenter& center() { return UNUserNotificationCenter::current(); }

  // Reads the status through the asynchronous API. If pumpUntil gives up, or the answer did not
  // arrive on main, the test fails, and notDetermined is returned so the caller's comparison still
  // runs.
  Status readStatus() {
    std::optional<Status> status;
    bool onMain = false;
    authorization_->getAuthorizationStatus([&](Status s) {
      status = s;
      onMain = platform::isMainThread();
    });
    EXPECT_TRUE(pumpUntil([&] { return status.has_value(); }));
    EXPECT_TRUE(onMain);
    return status.value_or(Status::notDetermined);
  }

  std::shared_ptr<Authorization> authorization_;
};

TEST_F(AuthorizationTest, PlatformStatusMapsOntoFourValues) {
  struct Case {
    std::int64_t platform;
    Status status;
  };
  // Raw 1 reads as denied, and so do raw 4 and the unknown raw 9: a raw value the reading path has
  // no other mapping for ends as denied.
  const Case cases[] = {{0, Status::notDetermined}, {1, Status::denied}, {2, Status::authorized},
                        {3, Status::provisional},   {4, Status::denied}, {9, Status::denied}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    center().setAuthorizationStatus(static_cast<UNAuthorizationStatus>(c.platform));
    EXPECT_EQ(readStatus(), c.status);
  }
  EXPECT_EQ(Authorization::description(Status::notDetermined), "notDetermined");
  EXPECT_EQ(Authorization::description(Status::provisional), "provisional");
  EXPECT_TRUE(Authorization::isAuthorized(Status::provisional));
  EXPECT_FALSE(Authorization::isAuthorized(Status::denied));
  // status(4) is empty although reading raw 4 gives denied: the raw converter rejects values that
  // the status read folds into denied.
  EXPECT_FALSE(Authorization::status(4));
  // No option converts from raw 3.
  EXPECT_FALSE(Authorization::options(3));
}

TEST_F(AuthorizationTest, WhichOptionCanStillChangeSomething) {
  struct Case {
    std::int64_t platform;
    bool standard, openSettings, provisional;
  };
  // notDetermined can be changed by the standard or provisional prompt; denied, authorized and
  // ephemeral only by opening Settings; a provisional status can still be upgraded by the standard
  // prompt only.
  const Case cases[] = {
      {0, true, false, true},  {1, false, true, false}, {2, false, true, false},
      {3, true, false, false}, {4, false, true, false},  // ephemeral reads as denied
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    center().setAuthorizationStatus(static_cast<UNAuthorizationStatus>(c.platform));
    // Option 7 is not one of the enum's values; every status must answer false for it rather than
    // fail.
    const std::pair<Options, bool> expected[] = {{Options::standard, c.standard},
                                                 {Options::openSettings, c.openSettings},
                                                 {Options::provisional, c.provisional},
                                                 {static_cast<Options>(7), false}};
    for (const auto& [option, answer] : expected) {
      std::optional<bool> got;
      bool onMain = false;
      authorization_->canOpenAuthorization(option, [&](bool b) {
        got = b;
        onMain = platform::isMainThread();
      });
      // ASSERT rather than EXPECT, because the dereference of got below needs a value.
      ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
      EXPECT_EQ(*got, answer) << static_cast<int>(option);
      EXPECT_TRUE(onMain);
    }
  }
}

TEST_F(AuthorizationTest, SystemPromptOutcomes) {
  struct Case {
    const char* name;
    Options option;
    PromptAnswer answer;
    std::optional<std::string> position;
    bool granted;
    std::optional<PushError::Authorization> error;
    UNAuthorizationStatus statusAfter;
  };
  // The provisional case scripts a deny yet expects granted and a provisional status afterwards,
  // so a provisional request ends granted whatever the prompt answer.
  const Case cases[] = {
      {"granted", Options::standard, PromptAnswer::grant, "onboarding", true, std::nullopt,
       UNAuthorizationStatus::authorized},
      {"declined", Options::standard, PromptAnswer::deny, std::nullopt, false, std::nullopt,
       UNAuthorizationStatus::denied},
      {"system error", Options::standard, PromptAnswer::error, "", false,
       PushError::Authorization::requestFailed, UNAuthorizationStatus::notDetermined},
      {"provisional", Options::provisional, PromptAnswer::deny, "p", true, std::nullopt,
       UNAuthorizationStatus::provisional},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    center().setAuthorizationStatus(UNAuthorizationStatus::notDetermined);
    center().setPromptAnswer(c.answer);
    auto recorder = std::make_shared<RecordingDelegate>();
    // A new recorder per case, so names() and events() hold only this case's events.
    pushkit::PushDelegateReference::set(recorder);
    // Clears the log so the size check below counts only this case's lines.
    pushkit::OVPushLogger::setAllLog("");

    RequestOutcome outcome;
    authorization_->requestAuthorization(c.option, c.position, outcome.handler());
    // A missing position is reported as "void", but the system-error case passes "" and expects ""
    // in its events, because value_or replaces only nullopt.
    const std::string position = c.position.value_or("void");
    // The request event goes out at once, on the caller's thread.
    ASSERT_EQ(recorder->names(), std::vector<std::string>{"vmr_request_permission"});
    EXPECT_EQ(recorder->events()[0].parameters,
              (Dictionary{{"type", "normal"}, {"position", position}, {"sdk_version", "1.9.3.0"}}));
    ASSERT_TRUE(pumpUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.onMain);
    EXPECT_EQ(outcome.granted, c.granted);
    EXPECT_EQ(outcome.error, c.error);

    auto events = recorder->events();
    // Exactly two events per request: the request itself, then either the click or the error.
    ASSERT_EQ(events.size(), 2u);
    if (c.error) {
      EXPECT_EQ(events[1].name, "vmr_request_permission_error");
      EXPECT_EQ(events[1].parameters, (Dictionary{{"position", position},
                                                  {"error", errorText(1001)},
                                                  {"sdk_version", "1.9.3.0"}}));
    } else {
      EXPECT_EQ(events[1].name, "vmr_btn_click");
      // state carries the grant as 1 or 0; the provisional case reports 1 even though its prompt
      // was denied.
      EXPECT_EQ(events[1].parameters, (Dictionary{{"state", c.granted ? 1 : 0},
                                                  {"position", position},
                                                  {"sdk_version", "1.9.3.0"}}));
      EXPECT_TRUE(events[1].onMain);
    }
    EXPECT_EQ(logLines().size(), 2u);  // the two event lines
    // Reads the status back from the center to prove what the prompt left behind: a system error
    // leaves notDetermined.
    platform::testing::Handoff<UNAuthorizationStatus> after;
    center().getNotificationSettings(
        [&](platform::UNNotificationSettings s) { after.put(s.authorizationStatus); });
    ASSERT_TRUE(pumpUntil([&] { return after.has(); }));
    EXPECT_EQ(after.get(), c.statusAfter);
  }
}

// When the settings URL cannot be opened, the completion runs synchronously inside
// requestAuthorization on the calling thread, not on main.
TEST_F(AuthorizationTest, SettingsThatCannotOpenFailAtOnceOnTheCallersThread) {
  platform::UIApplication::shared().setURLAnswer("app-settings",
                                                 platform::UIApplication::URLAnswer::cannotOpen);
  RequestOutcome outcome;
  std::thread::id caller;
  std::atomic<bool> done{false};
  // The call is made from a global queue, so the caller's thread differs from main and a
  // synchronous completion is visible as such.
  platform::DispatchQueue::global().async([&] {
    caller = std::this_thread::get_id();
    authorization_->requestAuthorization(Options::openSettings, "settings", outcome.handler());
    // Read right after the call returns: true only if the completion had already run.
    done = outcome.calls == 1;  // completed before the call returned
  });
  ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
  EXPECT_TRUE(outcome.thread == caller);
  EXPECT_FALSE(outcome.granted);
  EXPECT_EQ(outcome.error, PushError::Authorization::settingsUnavailable);
  EXPECT_EQ(delegate_->names(),
            (std::vector<std::string>{"vmr_request_permission", "vmr_request_permission_error"}));
  // settingsUnavailable carries code 1002 in the error event.
  EXPECT_EQ(*delegate_->events()[1].parameters.find("error"), Value(errorText(1002)));
}

// If the URL exists but opening it fails, the completion is deferred (calls is 0 right after the
// call) and later runs on main with openSettingsFailed, code 1003, and no settings hook is left
// stored.
TEST_F(AuthorizationTest, SettingsThatFailToOpenCompleteOnMain) {
  platform::UIApplication::shared().setURLAnswer("app-settings",
                                                 platform::UIApplication::URLAnswer::fails);
  RequestOutcome outcome;
  authorization_->requestAuthorization(Options::openSettings, std::nullopt, outcome.handler());
  EXPECT_EQ(outcome.calls, 0);
  ASSERT_TRUE(pumpUntil([&] { return outcome.calls > 0; }));
  EXPECT_TRUE(outcome.onMain);
  EXPECT_EQ(outcome.error, PushError::Authorization::openSettingsFailed);
  EXPECT_EQ(*delegate_->events().back().parameters.find("error"), Value(errorText(1003)));
  EXPECT_FALSE(authorization_->openSystemSettingCompletion());
}

TEST_F(AuthorizationTest, SettingsPageCompletesOnlyTheLatestRequestAtTheNextActivation) {
  RequestOutcome first, second;
  const auto openedBefore = platform::UIApplication::shared().openedURLs().size();
  // Each open reports on the main queue at once; draining it stores that request's hook.
  authorization_->requestAuthorization(Options::openSettings, "a", first.handler());
  // Draining main delivers the open's report, which stores this request's hook.
  platform::RunLoop::drainMain();
  ASSERT_TRUE(authorization_->openSystemSettingCompletion());
  authorization_->requestAuthorization(Options::openSettings, "b", second.handler());
  platform::RunLoop::drainMain();
  auto opened = platform::UIApplication::shared().openedURLs();
  ASSERT_EQ(opened.size(), openedBefore + 2);
  EXPECT_EQ(opened.back(), platform::UIApplication::openNotificationSettingsURLString);
  // Opening Settings completes neither request; the completion waits for the hook.
  EXPECT_EQ(first.calls + second.calls, 0);

  // The user switches notifications on in the Settings app and comes back.
  center().setAuthorizationStatus(UNAuthorizationStatus::authorized);
  const auto eventsBefore = delegate_->events().size();
  // The hook is taken and cleared before it runs, as activation does in the engagement tests. It
  // reads the current status, so it completes with granted, and only the second request completes
  // because the second open replaced the first's hook.
  auto hook = authorization_->openSystemSettingCompletion();
  authorization_->setOpenSystemSettingCompletion(nullptr);
  hook();
  ASSERT_TRUE(pumpUntil([&] { return second.calls > 0; }));
  EXPECT_TRUE(second.granted);
  EXPECT_FALSE(second.error);
  EXPECT_TRUE(second.onMain);
  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(delegate_->events().size(), eventsBefore);  // no event on this path
}

// Once its last owner drops the Authorization, running a hook it stored must not complete the
// request.
TEST_F(AuthorizationTest, SettingsHookOfAGoneObjectDoesNothing) {
  RequestOutcome outcome;
  authorization_->requestAuthorization(Options::openSettings, std::nullopt, outcome.handler());
  ASSERT_TRUE(pumpUntil([&] { return bool(authorization_->openSystemSettingCompletion()); }));
  auto hook = authorization_->openSystemSettingCompletion();
  authorization_.reset();
  hook();
  // Runs main for 50 ms with a predicate that is never true, giving any completion queued by the
  // hook time to arrive.
  platform::RunLoop::runMainUntil([] { return false; }, 50ms);
  EXPECT_EQ(outcome.calls, 0);
}

TEST_F(AuthorizationTest, OlderSystemsOpenTheAppSettingsPage) {
  auto profile = platform::DeviceProfile::current();
  // With system version 15.7 the open targets the general app settings URL, where the default
  // profile opened the notification settings URL.
  profile.systemVersion = "15.7";
  platform::DeviceProfile::setCurrent(profile);
  RequestOutcome outcome;
  authorization_->requestAuthorization(Options::openSettings, std::nullopt, outcome.handler());
  ASSERT_TRUE(pumpUntil([&] { return bool(authorization_->openSystemSettingCompletion()); }));
  EXPECT_EQ(platform::UIApplication::shared().openedURLs().back(),
            platform::UIApplication::openSettingsURLString);
}

// An option outside the enum fails with requestFailed, and the request and error events are still
// both sent.
TEST_F(AuthorizationTest, UnknownOptionFailsAsARequestFailure) {
  RequestOutcome outcome;
  authorization_->requestAuthorization(static_cast<Options>(9), std::nullopt, outcome.handler());
  ASSERT_TRUE(pumpUntil([&] { return outcome.calls > 0; }));
  EXPECT_FALSE(outcome.granted);
  EXPECT_EQ(outcome.error, PushError::Authorization::requestFailed);
  EXPECT_EQ(delegate_->names(),
            (std::vector<std::string>{"vmr_request_permission", "vmr_request_permission_error"}));
}

// Codes 1001 to 1003 map to Authorization errors and 1000 and 1004 to none. The platform form
// carries the SDK domain, the code, an empty userInfo, and the description errorText builds.
TEST(PushError, CodesDomainAndPlatformForm) {
  EXPECT_FALSE(PushError::authorization(1000));
  EXPECT_EQ(PushError::authorization(1002), PushError::Authorization::settingsUnavailable);
  EXPECT_FALSE(PushError::authorization(1004));
  EXPECT_EQ(PushError::errorCode(PushError::Authorization::openSettingsFailed), 1003);
  auto error = PushError::error(PushError::Authorization::requestFailed);
  EXPECT_EQ(error.domain, pushkit::settings::kErrorDomain);
  EXPECT_EQ(error.code, 1001);
  EXPECT_TRUE(error.userInfo.empty());
  EXPECT_EQ(error.localizedDescription(), errorText(1001));
}

}  // namespace
