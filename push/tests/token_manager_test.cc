/*
 * Tests the token manager against a loopback push backend: when a registration is sent, what is
 * stored, and when the last-register and last-delete success flags change. It also covers deletion
 * and deregistration, user-id changes, the push switch and live-activity tokens. Each case resets
 * the stored token fields, flags, log and backend through prepare(), then builds a fresh manager
 * so its cache loads from what was just stored. Outcomes are read from the "[Token]" log lines,
 * the requests the backend received per path, and the persistent store. A global test environment
 * puts failing file writes under SQLite, so one test can make every write fail from a chosen point
 * on.
 */
#include "OrvantaPushKit/token_manager.h"

#include <gtest/gtest.h>

#include "OrvantaPushKit/ov_push_persistent_data.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/sqlite_faults.h"
#include "platform/usernotifications/notification_center.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::Dictionary;
using platform::Value;
using pushkit::OVPushPersistentData;
using pushkit::TokenManager;
using Reply = pushtools::PushBackend::Reply;
using ReplyKind = pushtools::PushBackend::ReplyKind;

// Backend paths for registration, deregistration and live-activity token registration; the backend
// keeps requests per path, so each test reads exactly the endpoint it cares about through
// received().
constexpr const char* kRegister = "velmar/v1/token_register";
constexpr const char* kDeregister = "velmar/v1/token_deregister";
constexpr const char* kLiveActivity = "velmar/v1/live_activity_token_register";

// The nine fields the test world gives for `token` and `luid`.
Dictionary fieldsFor(const std::string& token, const std::string& luid) {
  // Keys are listed in the same order the diff test expects its lines, and equality against these
  // dictionaries is how every sent or stored registration is checked.
  return {{"os_version", "17.4"},
          {"token", token},
          {"luid", luid},
          {"country", "DE"},
          {"timezone", "Europe/Berlin"},
          {"sdk_version", "1.9.3.0"},
          {"app_version", "3.2.0"},
          {"lan", "de"},
          {"platform", "ios"}};
}

// The failing file layer goes under SQLite before the first connection opens.
class SQLiteFaults : public ::testing::Environment {
 public:
  // gtest runs an environment's SetUp before the first test, which is what puts the fault layer in
  // place before any SQLite connection opens.
  void SetUp() override { platform::testing::installFaults(); }
};
// Registration happens during static initialisation; gtest takes ownership of the environment, and
// the pointer is kept only so the call is made.
const auto* const kSQLiteFaults = ::testing::AddGlobalTestEnvironment(new SQLiteFaults);

class TokenManagerTest : public PushKitTest {
 protected:
  void SetUp() override {
    // The base fixture runs first so the manager made here reads the fresh store it sets up.
    PushKitTest::SetUp();
    manager_ = TokenManager::make();
  }

  // A fresh manager over the given stored state (the cache loads from the stored fields).
  void prepare(const Dictionary& stored, bool switchOn, bool lastRegisterSuccess,
               bool lastDeleteSuccess = false) {
    // The stored fields, switch and both flags must be written before make(), because the new
    // manager loads its cache from them.
    OVPushPersistentData::setTokenFields(stored);
    OVPushPersistentData::setIsSettingsPermissionsOn(switchOn);
    OVPushPersistentData::setBool(lastRegisterSuccess,
                                  OVPushPersistentData::kIsLastRegisterSuccess);
    OVPushPersistentData::setBool(lastDeleteSuccess, OVPushPersistentData::kIsLastDeleteSuccess);
    manager_ = TokenManager::make();
    // The log and backend are cleared after construction, so nothing the new manager logs or sends
    // while starting is counted in the case.
    pushkit::OVPushLogger::setAllLog("");
    backend_.reset();
  }

  // Reads one stored bool by its key suffix, such as the last-register or last-delete success
  // flag.
  static bool flag(const char* suffix) { return OVPushPersistentData::boolValue(suffix); }
  bool waitForLog(const std::string& prefix) {
    return pumpUntil([&] { return logged(prefix); });
  }
  // Every message that starts with "[Token]", in order.
  static std::vector<std::string> tokenLines() {
    std::vector<std::string> out;
    for (auto& line : logLines()) {
      // rfind(prefix, 0) == 0 is a starts-with test: it only looks for a match at position zero.
      if (line.rfind("[Token]", 0) == 0) out.push_back(line);
    }
    return out;
  }

  std::shared_ptr<TokenManager> manager_;
};

// A registration goes out only when the switch is on, a token is known, and either the stored
// fields differ from the current ones or the last registration failed. With an unchanged store
// after a success, or no token, nothing is sent.
TEST_F(TokenManagerTest, RegistrationDecision) {
  const Dictionary current = fieldsFor("T1", "U1");
  Dictionary otherZone = current;
  otherZone.set("timezone", "Asia/Tokyo");
  struct Case {
    const char* name;
    Dictionary stored;
    bool switchOn;
    bool lastSuccess;
    bool sends;
    std::vector<std::string> lines;  // prefixes of the [Token] lines before any reply
  };
  const Case cases[] = {
      {"unchanged after success",
       current,
       true,
       true,
       false,
       {"[Token] ReportToken 当前的token没有发生变化\n{"}},
      {"unchanged after failure",
       current,
       true,
       false,
       true,
       {"[Token] ReportToken 当前的token没有发生变化\n{"}},
      {"a field changed",
       otherZone,
       true,
       true,
       true,
       {"[Token] ReportToken 当前的token发生变化\n{"}},
      {"nothing known",
       {},
       true,
       false,
       false,
       {"[Token] ReportToken 当前的token没有发生变化\n{", "[Token] ReportToken 缺少关键参数\n{"}},
      {"no registration token",
       {{"luid", "U1"}},
       true,
       false,
       false,
       {"[Token] ReportToken 当前的token发生变化\n{", "[Token] ReportToken 缺少关键参数\n{"}},
      {"switch off",
       current,
       false,
       false,
       false,
       {"[Token] ReportToken 当前`isPushEnabled` = false"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.stored, c.switchOn, c.lastSuccess);
    manager_->reportToken();
    auto lines = tokenLines();
    ASSERT_EQ(lines.size(), c.lines.size());
    // Compares each line by prefix, because the lines continue with a dump of the fields that
    // varies by case.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u);
    EXPECT_EQ(requestsLogged(), c.sends ? 1 : 0);
    // A case that sends nothing must leave both the stored fields and the success flag exactly as
    // prepare() wrote them.
    if (!c.sends) {
      // Nothing sent leaves what was stored untouched.
      EXPECT_EQ(OVPushPersistentData::tokenFields(), c.stored);
      EXPECT_EQ(flag(OVPushPersistentData::kIsLastRegisterSuccess), c.lastSuccess);
      continue;
    }
    // Saved before the request, flag cleared until the reply; then the backend has the fields.
    EXPECT_EQ(OVPushPersistentData::tokenFields(), current);
    EXPECT_FALSE(flag(OVPushPersistentData::kIsLastRegisterSuccess));
    ASSERT_TRUE(waitForLog("[Token] ReportToken success!"));
    EXPECT_TRUE(flag(OVPushPersistentData::kIsLastRegisterSuccess));
    auto received = backend_.received(kRegister);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].accepted);
    EXPECT_EQ(*received[0].json, current);
  }
}

TEST_F(TokenManagerTest, DiffShowsOldAndNewOfEveryField) {
  // Token and luid show the same old and new value because, with no fetch or user-id update since
  // construction, their current values are the ones the cache loaded from the store. Fields
  // missing from the store print as null.
  prepare({{"token", "T0"}, {"luid", "U1"}, {"country", "FR"}}, true, false);
  EXPECT_EQ(manager_->tokenFieldDiff(),
            "{\n"
            "    os_version - old: null new: 17.4\n"
            "    token - old: T0 new: T0\n"
            "    luid - old: U1 new: U1\n"
            "    country - old: FR new: DE\n"
            "    timezone - old: null new: Europe/Berlin\n"
            "    sdk_version - old: null new: 1.9.3.0\n"
            "    app_version - old: null new: 3.2.0\n"
            "    lan - old: null new: de\n"
            "    platform - old: null new: ios\n"
            "}");
}

// Stored fields match the current ones and the last registration succeeded, so the only reason to
// send is the single device fact each case changes. The sent request must carry the new value.
TEST_F(TokenManagerTest, AnyDeviceFactChangeRegistersAgain) {
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* field;
    const char* value;
  };
  // Edits a copy of the current device profile and installs it, so a case changes one fact and
  // leaves the rest as they were.
  auto withProfile = [](std::function<void(platform::DeviceProfile&)> edit) {
    auto profile = platform::DeviceProfile::current();
    edit(profile);
    platform::DeviceProfile::setCurrent(profile);
  };
  const Case cases[] = {
      {"time zone", [&] { withProfile([](auto& p) { p.timeZone = "Asia/Tokyo"; }); }, "timezone",
       "Asia/Tokyo"},
      {"country", [&] { withProfile([](auto& p) { p.locale = "de_CH"; }); }, "country", "CH"},
      {"language", [&] { withProfile([](auto& p) { p.locale = "en_DE"; }); }, "lan", "en"},
      {"system version", [&] { withProfile([](auto& p) { p.systemVersion = "18.1"; }); },
       "os_version", "18.1"},
      {"app version", [this] { writeBundle(backend_.baseURL(), "3.3.0"); }, "app_version", "3.3.0"},
  };
  // With a device token set on the messaging client, each fetch here yields reg-token-1, which is
  // why the cases prepare that token as already stored.
  messaging_->setAPNSToken(platform::Data(4, 2));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(fieldsFor("reg-token-1", "U1"), true, true);
    c.change();
    manager_->fetchRegistrationToken();
    ASSERT_TRUE(waitForLog("[Token] ReportToken success!"));
    auto received = backend_.received(kRegister);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(*received[0].json->find(c.field), Value(c.value));
    // Restores the test device after each case, so the next prepare compares against the world
    // fieldsFor describes.
    useTestDevice();
  }
}

TEST_F(TokenManagerTest, DeviceTokenThenUserIdRegistersFromTheClientQueue) {
  // Client callbacks go to the global queue; the test then checks that the fetch completion did
  // not run on main.
  messaging_->queue = CallbackQueue::global;
  const platform::Data deviceToken(32, 0xab);
  manager_->registerAPNSToken(deviceToken);
  // The fetch completes on the client's queue; without a user id nothing is sent.
  ASSERT_TRUE(waitForLog("[Token] ReportToken 缺少关键参数"));
  EXPECT_FALSE(messaging_->callbackOnMain);
  EXPECT_EQ(messaging_->apnsToken(), deviceToken);
  ASSERT_EQ(attribution_->registered.size(), 1u);
  EXPECT_EQ(attribution_->registered[0], deviceToken);
  auto lines = logLines();
  // The first log line names the device token's size in bytes; the line after it comes from the
  // uninstall attribution, which also received the device token.
  EXPECT_EQ(lines[0], "[Token] 注册APNS Token: 32 bytes");
  EXPECT_EQ(lines[1].rfind("[Uninstall] ", 0), 0u);
  EXPECT_TRUE(logged("[Token] 更新CurrentValue - token = reg-token-1"));
  // A token is cached but no user id is known yet, so the report stops at the missing-parameters
  // line and no request is made.
  EXPECT_EQ(requestsLogged(), 0);

  // Setting the user id alone completes the fields and triggers the registration with the already
  // cached token.
  manager_->updateLUID("U9");
  EXPECT_TRUE(logged("[Token] 更新CurrentValue - luid = U9"));
  ASSERT_TRUE(waitForLog("[Token] ReportToken success!"));
  EXPECT_EQ(*backend_.received(kRegister).at(0).json, fieldsFor("reg-token-1", "U9"));

  // The same token again after a success: nothing is sent.
  pushkit::OVPushLogger::setAllLog("");
  // Same token, same fields and a successful last registration: the report logs no change and
  // sends nothing.
  manager_->fetchRegistrationToken();
  ASSERT_TRUE(waitForLog("[Token] ReportToken 当前的token没有发生变化"));
  EXPECT_EQ(requestsLogged(), 0);
}

TEST_F(TokenManagerTest, AbsentDeviceTokenClearsTheClientAndFetchesNothing) {
  messaging_->setAPNSToken(platform::Data(8, 1));
  manager_->registerAPNSToken(std::nullopt);
  EXPECT_EQ(logLines().at(0), "[Token] 注册APNS Token: null APNS Token");
  EXPECT_FALSE(messaging_->apnsToken());
  EXPECT_EQ(messaging_->fetches, 0);
  EXPECT_TRUE(attribution_->registered.empty());
}

TEST_F(TokenManagerTest, FetchFailureKeepsTheCachedToken) {
  prepare(fieldsFor("OLD", "U1"), true, true);
  messaging_->setAPNSToken(platform::Data(4, 2));
  // Clearing the next token and setting an error makes the fetch fail with domain "test", code 7,
  // which the single [Token] line must quote.
  messaging_->nextToken.reset();
  messaging_->fetchError = platform::Error{"test", 7, {}};
  manager_->fetchRegistrationToken();
  EXPECT_EQ(tokenLines().size(), 1u);
  EXPECT_NE(tokenLines().at(0).find("(test error 7.)"), std::string::npos);
  EXPECT_EQ(*manager_->tokenCache().find("token"), Value("OLD"));
}

// Success is judged by the code in the JSON reply, not by the HTTP status: a 500 carrying code 0
// counts as success, a body that is not JSON is logged as code -1, and a dropped connection logs
// the transport error.
TEST_F(TokenManagerTest, ReplyDecidesTheSuccessFlag) {
  platform::testing::ClosingServer closing;
  struct Case {
    const char* name;
    std::optional<Reply> reply;  // nothing: the connection is dropped
    const char* line;
    bool success;
  };
  const Case cases[] = {
      {"code 0", Reply{}, "[Token] ReportToken success!", true},
      {"code 1001", Reply{ReplyKind::code, 1001}, "[Token] ReportToken failure: code = 1001!",
       false},
      {"HTTP 500 with code 0", Reply{ReplyKind::httpError, 0, 500}, "[Token] ReportToken success!",
       true},
      {"not JSON", Reply{ReplyKind::notJSON}, "[Token] ReportToken failure: code = -1!", false},
      {"transport failure", std::nullopt, "[Token] ReportToken failure: The network connection",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prepare({}, true, false);
    // Cases without a reply point the bundle at a server that closes each connection, so the
    // request fails before any HTTP answer.
    writeBundle(c.reply ? backend_.baseURL() : closing.url("/"));
    if (c.reply) backend_.setReply(kRegister, *c.reply);
    // The user id is set before the device token, so the fetch that follows has every field it
    // needs to register.
    manager_->updateLUID("U1");
    messaging_->setAPNSToken(platform::Data(4, 2));
    manager_->fetchRegistrationToken();
    ASSERT_TRUE(waitForLog(c.line)) << pushkit::OVPushLogger::allLog();
    EXPECT_EQ(flag(OVPushPersistentData::kIsLastRegisterSuccess), c.success);
    if (c.success) continue;
    // After a failure the next trigger registers again although nothing changed.
    writeBundle(backend_.baseURL());
    backend_.reset();
    pushkit::OVPushLogger::setAllLog("");
    manager_->fetchRegistrationToken();
    ASSERT_TRUE(waitForLog("[Token] ReportToken success!"));
    EXPECT_EQ(backend_.received(kRegister).size(), 1u);
  }
}

// The disk fills up (every write fails from the Nth on, as it also does when the process dies
// there) while a registration of new fields is decided and sent, and the registration fails: the
// store must never say that the new fields were registered, or no later trigger would send them.
TEST_F(TokenManagerTest, ADiskFillingUpMidRegistrationNeverMarksTheNewFieldsRegistered) {
  platform::testing::ClosingServer closing;
  auto& faults = platform::testing::gFileFaults;
  // Tries each failure point in turn: with failAt = 3, the first two writes succeed and every
  // later one fails, and so on until a run makes fewer writes than failAt.
  for (long failAt = 1;; ++failAt) {
    SCOPED_TRACE("writes fail from the " + std::to_string(failAt) + "th on");
    prepare(fieldsFor("T1", "U1"), true, true);
    writeBundle(closing.url("/"));
    faults.arm(failAt, true);
    manager_->updateLUID("U2");
    ASSERT_TRUE(waitForLog("[Token] ReportToken failure"));
    // disarm() returns how many writes the run made; if a registration makes 4 writes, the run
    // with failAt = 5 sees 4 and the loop stops after points 1 to 4.
    const long writes = faults.disarm();
    const Dictionary stored = OVPushPersistentData::tokenFields();
    const Value* luid = stored.find("luid");
    const bool newFieldsStored = luid && *luid == Value("U2");
    // Holds for every failure point: the new user id may be stored or the flag may be set, but
    // never both together.
    EXPECT_FALSE(newFieldsStored && flag(OVPushPersistentData::kIsLastRegisterSuccess));
    if (writes < failAt) break;  // the registration made fewer writes: every point was tried
  }
}

TEST_F(TokenManagerTest, OnlyTheLatestRegistrationMarksSuccess) {
  prepare({}, true, false);
  // The first registration is answered late with success, the second at once with failure.
  backend_.queueReplies(kRegister, {Reply{ReplyKind::stall, 0, 500, std::chrono::milliseconds(300)},
                                    Reply{ReplyKind::code, 1001}});
  messaging_->setAPNSToken(platform::Data(4, 2));
  manager_->updateLUID("U1");
  manager_->fetchRegistrationToken();
  // Waiting for the first request to reach the backend makes sure the second registration starts
  // while the first is still in flight.
  ASSERT_TRUE(backend_.waitForRequests(1, 5s));
  manager_->updateLUID("U2");
  ASSERT_TRUE(waitForLog("[Token] ReportToken failure: code = 1001!"));
  ASSERT_TRUE(waitForLog("[Token] ReportToken success!"));
  // The stale success does not hide the failed registration of U2's fields.
  EXPECT_FALSE(flag(OVPushPersistentData::kIsLastRegisterSuccess));
}

// Each row gives the setup (live activities, stored user id, client failure, deregistration reply)
// and the expected outcome: client deletion, a deregistration request, the delete-success flag,
// whether the token is removed, and the last log line.
TEST_F(TokenManagerTest, Deletion) {
  struct Case {
    const char* name;
    bool liveActivity;
    std::optional<std::string> luid;
    bool clientFails;
    std::optional<Reply> deregisterReply;  // nothing: the connection is dropped
    bool clientDeletes;
    bool deregisters;
    bool deleteSuccess;
    bool tokenRemoved;
    const char* lastLine;
  };
  platform::testing::ClosingServer closing;
  const Case cases[] = {
      {"live activities keep the registration", true, "U1", false, Reply{}, false, false, false,
       false, "[Token] DeleteToken 当前`isLiveActivityEnabled` = true，跳过解绑"},
      {"with a user id", false, "U1", false, Reply{}, true, true, true, true,
       "[Token] Unreigster success!"},
      {"non-JSON reply still counts", false, "U1", false, Reply{ReplyKind::notJSON}, true, true,
       true, true, "[Token] Unreigster success!"},
      {"without a user id", false, std::nullopt, false, Reply{}, true, false, true, false,
       "[Token] DeleteToken "},
      {"client fails", false, "U1", true, Reply{}, true, true, false, true,
       "[Token] Unreigster success!"},
      {"transport failure keeps the token", false, "U1", false, std::nullopt, true, false, true,
       false, "[Token] Unreigster failure: Error Domain=NSURLErrorDomain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary stored = fieldsFor("T1", c.luid.value_or(""));
    if (!c.luid) stored.erase("luid");
    prepare(stored, true, true);
    // A missing reply points the bundle at the closing server, so the deregistration fails in
    // transport.
    writeBundle(c.deregisterReply ? backend_.baseURL() : closing.url("/"));
    if (c.deregisterReply) backend_.setReply(kDeregister, *c.deregisterReply);
    manager_->setIsLiveActivityEnabled(c.liveActivity);
    messaging_->deleteError =
        c.clientFails ? std::optional(platform::Error{"test", 3, {}}) : std::nullopt;
    const int deletionsBefore = messaging_->deletions;

    manager_->deleteToken();
    // Waits only where an asynchronous deregistration outcome is expected; the remaining rows have
    // already logged their last line when deleteToken() returns.
    if (c.deregisters || !c.deregisterReply) {
      ASSERT_TRUE(waitForLog(c.lastLine)) << pushkit::OVPushLogger::allLog();
    }
    EXPECT_TRUE(logged(c.lastLine));
    EXPECT_EQ(messaging_->deletions - deletionsBefore, c.clientDeletes ? 1 : 0);
    EXPECT_EQ(flag(OVPushPersistentData::kIsLastDeleteSuccess), c.deleteSuccess);
    if (c.clientDeletes) {
      EXPECT_TRUE(
          logged(c.clientFails ? "[Token] DeleteToken failure" : "[Token] DeleteToken success"));
    }
    auto received = backend_.received(kDeregister);
    EXPECT_EQ(received.size(), c.deregisters ? 1u : 0u);
    if (c.deregisters) {
      // The body is compared as exact text, including the space after the colon, not as parsed
      // JSON.
      EXPECT_EQ(received[0].body, "{\"luid\": \"" + *c.luid + "\"}");
    }
    // A removed token must be gone from both the in-memory cache and the store.
    EXPECT_EQ(manager_->tokenCache().contains("token"), !c.tokenRemoved);
    EXPECT_EQ(OVPushPersistentData::tokenFields().contains("token"), !c.tokenRemoved);
  }
}

// A deregistration answered after the switch went on again and a new token was registered
// leaves that token cached: the next change is registered with it.
TEST_F(TokenManagerTest, ALateDeregistrationKeepsTheTokenFetchedSince) {
  prepare(fieldsFor("T1", "U1"), true, true);
  // Switching off sends a deregistration whose reply stalls 5 s; switching on meanwhile fetches
  // and registers reg-token-1 before that reply is released.
  backend_.queueReplies(kDeregister, {Reply{ReplyKind::stall, 0, 500, 5000ms}});
  messaging_->setAPNSToken(platform::Data(4, 2));
  manager_->setPushEnabled(false);
  ASSERT_TRUE(backend_.waitForRequests(1, 5s));
  manager_->setPushEnabled(true);
  ASSERT_TRUE(waitForLog("[Token] ReportToken success!"));
  backend_.releaseStalls();
  ASSERT_TRUE(waitForLog("[Token] Unreigster success!"));
  // The late deregistration success must not remove the token fetched after it was sent, so the
  // next user-id change registers with reg-token-1.
  EXPECT_EQ(TokenManager::storedTokenField(pushkit::TokenField::token), "reg-token-1");

  pushkit::OVPushLogger::setAllLog("");
  manager_->updateLUID("U2");
  ASSERT_TRUE(waitForLog("[Token] ReportToken success!")) << pushkit::OVPushLogger::allLog();
  EXPECT_EQ(*backend_.received(kRegister).back().json, fieldsFor("reg-token-1", "U2"));
}

// With the switch off, a user-id change deletes and deregisters only when the id differs from the
// stored one and the last deletion failed.
TEST_F(TokenManagerTest, UserIdChangeWithTheSwitchOff) {
  struct Case {
    const char* name;
    const char* newId;
    bool lastDeleteSuccess;
    bool deletes;
  };
  const Case cases[] = {
      {"the stored id", "U1", false, false},
      {"another id after a successful deletion", "U2", true, false},
      {"another id after a failed deletion", "U2", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(fieldsFor("T1", "U1"), false, true, c.lastDeleteSuccess);
    const int deletionsBefore = messaging_->deletions;
    manager_->updateLUID(c.newId);
    EXPECT_EQ(messaging_->deletions - deletionsBefore, c.deletes ? 1 : 0);
    EXPECT_EQ(requestsLogged(), c.deletes ? 1 : 0);
    if (!c.deletes) continue;
    ASSERT_TRUE(waitForLog("[Token] Unreigster success!"));
    // The deregistration names the new id.
    EXPECT_EQ(backend_.received(kDeregister).at(0).body, R"({"luid": "U2"})");
  }
  // An absent id changes nothing.
  manager_->updateLUID(std::nullopt);
  // The last case left U2 in the cache; an absent id keeps it unchanged.
  EXPECT_EQ(*manager_->tokenCache().find("luid"), Value("U2"));
}

// Switching off always removes delivered and pending notifications; client deletion and
// deregistration happen only without live activities.
TEST_F(TokenManagerTest, SwitchOffRemovesNotificationsEvenWithLiveActivities) {
  for (bool liveActivity : {false, true}) {
    SCOPED_TRACE(liveActivity);
    prepare(fieldsFor("T1", "U1"), true, true);
    manager_->setIsLiveActivityEnabled(liveActivity);
    auto& center = platform::UNUserNotificationCenter::current();
    center.addDeliveredNotification("d1", {});
    center.add(platform::UNNotificationRequest(
        "p1", std::make_shared<platform::UNMutableNotificationContent>(),
        std::make_shared<platform::UNCalendarNotificationTrigger>(
            platform::DateComponents{.hour = 9}, true)));
    ASSERT_EQ(center.pendingRequestIdentifiers(), std::vector<std::string>{"p1"});
    const int deletionsBefore = messaging_->deletions;

    manager_->setPushEnabled(false);
    EXPECT_FALSE(OVPushPersistentData::isSettingsPermissionsOn());
    EXPECT_TRUE(logged("removeAllLocalPush"));
    EXPECT_TRUE(center.deliveredNotificationIdentifiers().empty());
    EXPECT_TRUE(center.pendingRequestIdentifiers().empty());
    EXPECT_EQ(messaging_->deletions - deletionsBefore, liveActivity ? 0 : 1);
    EXPECT_EQ(requestsLogged(), liveActivity ? 0 : 1);
    if (!liveActivity) {
      ASSERT_TRUE(waitForLog("[Token] Unreigster success!"));
    }
  }
}

TEST_F(TokenManagerTest, SwitchOnFetchesAndRegisters) {
  prepare({{"luid", "U1"}}, false, false);
  messaging_->setAPNSToken(platform::Data(4, 2));
  // Switching on with a device token and a stored user id fetches the registration token and
  // registers, without removing local notifications.
  manager_->setPushEnabled(true);
  ASSERT_TRUE(waitForLog("[Token] ReportToken success!"));
  EXPECT_EQ(*backend_.received(kRegister).at(0).json, fieldsFor("reg-token-1", "U1"));
  EXPECT_FALSE(logged("removeAllLocalPush"));
}

TEST_F(TokenManagerTest, SwitchOffWithLiveActivitiesStillFetchesTheToken) {
  prepare({{"luid", "U1"}}, false, false);
  manager_->setIsLiveActivityEnabled(true);
  messaging_->setAPNSToken(platform::Data(4, 2));
  // With live activities on, the fetch runs and caches the token even though the switch is off;
  // the report then stops at the switch check and sends nothing.
  manager_->fetchRegistrationToken();
  EXPECT_EQ(*manager_->tokenCache().find("token"), Value("reg-token-1"));
  EXPECT_EQ(tokenLines().back(), "[Token] ReportToken 当前`isPushEnabled` = false");
  EXPECT_EQ(requestsLogged(), 0);

  // Without live activities the fetch does not even start.
  auto other = TokenManager::make();
  const int fetchesBefore = messaging_->fetches;
  other->fetchRegistrationToken();
  EXPECT_EQ(messaging_->fetches, fetchesBefore);
}

// A live-activity token is sent only when activities are enabled and a user id is known, each
// missing condition logging its own failure line.
TEST_F(TokenManagerTest, LiveActivityToken) {
  struct Case {
    const char* name;
    bool enabled;
    std::optional<std::string> luid;
    const char* line;
  };
  const Case cases[] = {
      {"disabled", false, "U1",
       "[Token] pushToStartToken register failure! ActivityAuthorizationInfo.areActivitiesEnabled "
       "= false "},
      {"no user id", true, std::nullopt, "[Token] pushToStartToken register failure! luid = nil "},
      {"registered", true, "U1", "[Token] pushToStartToken register success: 0a0b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.luid ? Dictionary{{"luid", *c.luid}} : Dictionary{}, true, false);
    manager_->setIsLiveActivityEnabled(c.enabled);
    manager_->registerLiveActivityToken("0a0b");
    ASSERT_TRUE(waitForLog(c.line));
    // Only the row named "registered" sends a request, so the expected request count follows from
    // the name.
    const bool sent = std::string(c.name) == "registered";
    EXPECT_EQ(requestsLogged(), sent ? 1 : 0);
    if (!sent) continue;
    EXPECT_EQ(tokenLines().at(0), "[Token] 注册 pushToStartToken: 0a0b");
    EXPECT_EQ(
        backend_.received(kLiveActivity).at(0).body,
        R"({"luid": "U1", "activity_token": "0a0b", "attribute_type": "LiveActivityAttributes"})");
    // Registering a live-activity token leaves the stored registration fields exactly as prepare()
    // wrote them.
    EXPECT_EQ(OVPushPersistentData::tokenFields(), (Dictionary{{"luid", "U1"}}));  // nothing stored
  }
}

}  // namespace
