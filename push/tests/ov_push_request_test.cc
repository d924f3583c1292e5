/*
 * Tests the push kit's signed POST helper and the small helpers around it: the hand-built JSON
 * body, the MD5 signature headers, credential trimming, reply parsing into object, code and error,
 * the country code from the locale, and values kept in user defaults. Most tests post to the
 * PushKitTest fixture's backend, which checks each signature and records what it received.
 * Completions arrive on the main thread, so tests pump the main run loop with pumpUntil instead of
 * blocking. Credentials and the clock are global, so tests that change them set them back.
 */
#include "OrvantaPushKit/ov_push_request.h"

#include <gtest/gtest.h>

#include "OrvantaPushKit/locale_utility.h"
#include "OrvantaPushKit/ov_push_persistent_data.h"
#include "OrvantaPushKit/push_settings.h"
#include "platform/crypto/md5.h"
#include "platform/foundation/user_defaults.h"
#include "platform/testing/hostile_server.h"
#include "platform/testing/loopback_server.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::Dictionary;
using platform::Value;
using pushkit::OVPushRequest;
using pushkit::PushCredentials;
using Reply = pushtools::PushBackend::Reply;
using ReplyKind = pushtools::PushBackend::ReplyKind;

// A path relative to the base URL that writeBundle stores.
constexpr const char* kRegister = "velmar/v1/token_register";

// One completion of post(), as it arrived.
struct Outcome {
  // Stays 0 until the completion runs, so a missing or repeated completion is visible.
  int calls = 0;
  bool onMain = false;
  std::optional<Dictionary> json;
  // 99 is a code no reply produces, so an unset value stands out.
  std::int64_t code = 99;
  std::optional<platform::Error> error;

  OVPushRequest::Completion handler() {
    return [this](std::optional<Dictionary> j, std::int64_t c, std::optional<platform::Error> e) {
      ++calls;
      // Records the thread each call ran on; tests expect the main thread.
      onMain = platform::isMainThread();
      json = std::move(j);
      code = c;
      error = std::move(e);
    };
  }
};

TEST(OVPushRequestBody, IsAssembledByHand) {
  struct Case {
    const char* name;
    Dictionary params;
    const char* body;
  };
  const Case cases[] = {
      {"empty", {}, "{}"},
      {"one", {{"luid", "u1"}}, R"({"luid": "u1"})"},
      {"two in order", {{"b", "2"}, {"a", "1"}}, R"({"b": "2", "a": "1"})"},
      {"escapes", {{"k", "q\"b\\s/n\n\x01"}}, R"({"k": "q\"b\\s/n\n\u0001"})"},
      {"non-text plain", {{"n", 5}, {"t", true}, {"d", 1.5}}, R"({"n": 5, "t": true, "d": 1.5})"},
      {"unicode as is", {{"k", "日本"}}, "{\"k\": \"日本\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OVPushRequest::requestBody(c.params), c.body);
  }
}

// The first two lines pin md5 to known values. The signature is md5 of body, secret and whole
// seconds: 1700000000.9 truncates to "1700000000", which also becomes velmar-req-ts.
TEST(OVPushRequestSignature, IsMD5OfBodySecretAndWholeSeconds) {
  EXPECT_EQ(pushkit::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(pushkit::md5("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");

  PushCredentials::set("p", "k", "sec");
  platform::Clock::setNow(1700000000.9);
  auto headers = OVPushRequest::signedHeaders("{}");
  platform::Clock::setNow(std::nullopt);
  // Credentials and the clock are process-wide, so they are reset before the assertion can end the
  // test.
  PushCredentials::set("", "", "");
  EXPECT_EQ(headers, (Dictionary{{"production-id", "p"},
                                 {"velmar-api-key", "k"},
                                 {"velmar-sign", pushkit::md5("{}sec1700000000")},
                                 {"velmar-req-ts", "1700000000"}}));
}

// Leading and trailing spaces, tabs, no-break and ideographic spaces are trimmed. Line breaks and
// inner spaces are kept, and an all-blank input becomes empty.
TEST(PushCredentials, TrimBlanksAndTabsButNotLineBreaks) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  id\t", "id"},
      {"id\n", "id\n"},
      {"\xC2\xA0id\xE3\x80\x80", "id"},  // no-break space, ideographic space
      {" a b ", "a b"},
      {" \t ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PushCredentials::trimmingWhitespace(c.in), c.out);
  }
}

class OVPushRequestTest : public PushKitTest {};

TEST_F(OVPushRequestTest, SignedRequestIsAcceptedByTheBackendWithItsHeaders) {
  Outcome outcome;
  OVPushRequest::post(kRegister, {{"token", "a\"b\\c"}, {"luid", "u"}}, outcome.handler());
  // pumpUntil runs the main loop until the completion fires or gives up, returning false on giving
  // up.
  ASSERT_TRUE(pumpUntil([&] { return outcome.calls == 1; }));
  EXPECT_EQ(outcome.code, 0);
  EXPECT_TRUE(outcome.onMain);

  auto received = backend_.received(kRegister);
  ASSERT_EQ(received.size(), 1u);
  const auto& r = received[0];
  EXPECT_TRUE(r.signatureValid);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.body, R"({"token": "a\"b\\c", "luid": "u"})");
  EXPECT_EQ(r.header("production-id"), kProductionId);
  EXPECT_EQ(r.header("velmar-api-key"), kKeyId);
  EXPECT_EQ(r.header("content-type"), "application/json");
  // The backend recomputes the same formula from what it received, so a match shows that body,
  // secret and timestamp were concatenated in that order.
  EXPECT_EQ(r.header("velmar-sign"), pushkit::md5(r.body + kSecret + r.header("velmar-req-ts")));
  ASSERT_TRUE(r.json);
  EXPECT_EQ(*r.json->find("token"), Value("a\"b\\c"));

  // The request line shows URL, body and headers, never the secret.
  auto lines = logLines();
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(lines[0].rfind("调用" + backend_.baseURL() + kRegister + "\nbody: " + r.body +
                               "\nheader:[\"production-id\": \"prod-7\", ",
                           0),
            0u)
      << lines[0];
  // Checks the whole accumulated log, not only the first line.
  EXPECT_EQ(pushkit::OVPushLogger::allLog().find(kSecret), std::string::npos);
}

// With an empty secret, the signature reduces to md5 of the body followed by the timestamp.
TEST_F(OVPushRequestTest, EmptyCredentialsStillSignWithBodyAndTimeStamp) {
  PushCredentials::set("", "", "");
  // A second backend whose expected credentials are empty; writeBundle points the kit at it.
  pushtools::PushBackend open({"", "", ""});
  ASSERT_TRUE(open.start());
  writeBundle(open.baseURL());
  Outcome outcome;
  OVPushRequest::post(kRegister, {}, outcome.handler());
  ASSERT_TRUE(pumpUntil([&] { return outcome.calls == 1; }));
  // The server library drops empty header values; the signature shows what was signed.
  auto r = open.received().at(0);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.header("velmar-sign"), pushkit::md5("{}" + r.header("velmar-req-ts")));
  auto headers = OVPushRequest::signedHeaders("{}");
  EXPECT_EQ(*headers.find("production-id"), Value(""));
  EXPECT_EQ(*headers.find("velmar-api-key"), Value(""));
}

// The backend's refusal arrives as reply code 4001, not as a transport error.
TEST_F(OVPushRequestTest, WrongSecretIsRefusedByTheBackend) {
  PushCredentials::set(kProductionId, kKeyId, "not-the-secret");
  Outcome outcome;
  OVPushRequest::post(kRegister, {{"luid", "u"}}, outcome.handler());
  ASSERT_TRUE(pumpUntil([&] { return outcome.calls == 1; }));
  EXPECT_FALSE(backend_.received().at(0).accepted);
  EXPECT_EQ(outcome.code, 4001);
}

// At .2 and .8 of the same second, both timestamps truncate to 1710000000, and the backend accepts
// both.
TEST_F(OVPushRequestTest, TwoRequestsInOneSecondShareTheTimeStamp) {
  platform::Clock::setNow(1710000000.2);
  Outcome first, second;
  OVPushRequest::post(kRegister, {{"n", "1"}}, first.handler());
  platform::Clock::setNow(1710000000.8);
  OVPushRequest::post(kRegister, {{"n", "2"}}, second.handler());
  platform::Clock::setNow(std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return first.calls && second.calls; }));
  auto received = backend_.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].header("velmar-req-ts"), "1710000000");
  EXPECT_EQ(received[1].header("velmar-req-ts"), "1710000000");
  EXPECT_TRUE(received[0].accepted && received[1].accepted);
}

TEST_F(OVPushRequestTest, RepliesGiveObjectCodeAndError) {
  // A raw server for replies the backend would not make (text code, empty object...).
  platform::testing::LoopbackServer raw;
  // Routes by path; a path not listed gets the server's default empty reply.
  raw.server().Post(R"(/(.*))", [](const httplib::Request& request, httplib::Response& response) {
    const std::string path = request.path.substr(1);
    if (path == "text-code") response.set_content(R"({"status":{"code":"0"}})", "application/json");
    if (path == "empty") response.set_content("{}", "application/json");
    if (path == "extra") {
      response.set_content(R"({"data":[1],"status":{"msg":"x","code":1003}})", "application/json");
    }
    if (path == "array") response.set_content("[1]", "application/json");
    if (path == "fragment") response.set_content("7", "application/json");
  });
  ASSERT_TRUE(raw.start());

  struct Case {
    const char* name;
    std::string base;
    std::string path;
    bool json;
    std::int64_t code;
    bool error;
  };
  platform::testing::ClosingServer closing;
  platform::testing::HostileServer hostile;
  backend_.setReply("velmar/v1/token_deregister", {ReplyKind::httpError, 0, 500});
  backend_.setReply("velmar/v1/live_activity_token_register", {ReplyKind::notJSON});
  // json is set when the body parses as an object, whatever the HTTP status. code is status.code
  // when it is an integer and -1 otherwise. error is set only for a transport failure or a body
  // that is endless or longer than 1048576 bytes.
  const Case cases[] = {
      {"code 0", backend_.baseURL(), kRegister, true, 0, false},
      {"HTTP 500 with code 0", backend_.baseURL(), "velmar/v1/token_deregister", true, 0, false},
      {"not JSON", backend_.baseURL(), "velmar/v1/live_activity_token_register", false, -1, false},
      {"code 1003 among other keys", raw.url("/"), "extra", true, 1003, false},
      {"code as text", raw.url("/"), "text-code", true, -1, false},
      {"empty object", raw.url("/"), "empty", true, -1, false},
      {"array", raw.url("/"), "array", false, -1, false},
      {"fragment", raw.url("/"), "fragment", false, -1, false},
      {"transport failure", closing.url("/"), kRegister, false, -1, true},
      {"a body without end", hostile.url("/endless/"), "reply", false, -1, true},
      {"a body past a megabyte", hostile.url("/long/1048577/"), "reply", false, -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBundle(c.base);
    // Cleared so that logged() sees only this case's lines.
    pushkit::OVPushLogger::setAllLog("");
    Outcome outcome;
    OVPushRequest::post(c.path, {}, outcome.handler());
    ASSERT_TRUE(pumpUntil([&] { return outcome.calls > 0; }));
    // Drains anything still queued, so a second completion would be counted.
    platform::RunLoop::drainMain();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.onMain);
    EXPECT_EQ(outcome.json.has_value(), c.json);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.error.has_value(), c.error);
    // Each reply logs either an error line or a json line, never both.
    EXPECT_EQ(logged("error: Error Domain=NSURLErrorDomain"), c.error);
    EXPECT_EQ(logged("json: "), !c.error);
  }
}

TEST_F(OVPushRequestTest, UnparsableURLSendsNothingAndNeverCompletes) {
  writeBundle("http://exa mple.com/");
  Outcome outcome;
  OVPushRequest::post(kRegister, {{"luid", "u"}}, outcome.handler());
  // The predicate is never true, so this simply runs the main loop for 100 ms to give a completion
  // the chance to appear.
  platform::RunLoop::runMainUntil([] { return false; }, 100ms);
  EXPECT_EQ(outcome.calls, 0);
  // An unparsable base URL stops the post before anything is logged or sent.
  EXPECT_TRUE(logLines().empty());
}

TEST_F(OVPushRequestTest, CountryCodeFromTheLocaleRegion) {
  struct Case {
    const char* locale;
    const char* country;
  };
  // The country comes from the locale's region. A locale with no region ("en") gives "US", a
  // script subtag is skipped, an encoding suffix is dropped, and region "419" is expected as "41".
  const Case cases[] = {
      {"en", "US"}, {"fr_CA", "CA"}, {"es_419", "41"}, {"zh-Hans-CN", "CN"}, {"pt_BR.UTF-8", "BR"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    auto profile = platform::DeviceProfile::current();
    profile.locale = c.locale;
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(pushkit::LocaleUtility::countryCode(), c.country);
  }
}

TEST_F(OVPushRequestTest, PersistentValuesAndTheirDefaults) {
  using pushkit::OVPushPersistentData;
  auto& defaults = platform::UserDefaults::standard();
  // Keys are stored under the settings prefix, as the next check shows.
  const std::string switchKey = OVPushPersistentData::key("isSettingsPermissionsOn");
  EXPECT_EQ(switchKey,
            std::string(pushkit::settings::kDefaultsKeyPrefix) + "isSettingsPermissionsOn");

  EXPECT_TRUE(OVPushPersistentData::isSettingsPermissionsOn());
  // A stored non-bool value is ignored, and the switch reads as its default, true.
  defaults.set(Value(0), switchKey);  // not a bool
  EXPECT_TRUE(OVPushPersistentData::isSettingsPermissionsOn());
  OVPushPersistentData::setIsSettingsPermissionsOn(false);
  EXPECT_FALSE(OVPushPersistentData::isSettingsPermissionsOn());

  // Unset booleans read as false and unset doubles as 0.
  EXPECT_FALSE(OVPushPersistentData::boolValue("isLastRegisterSuccess"));
  EXPECT_EQ(OVPushPersistentData::doubleValue("startOfLastLaunchTime"), 0);

  OVPushPersistentData::set(std::string("u1"), "luid");
  EXPECT_EQ(OVPushPersistentData::string("luid"), "u1");
  // Setting nullopt removes the key rather than storing an empty value.
  OVPushPersistentData::set(std::nullopt, "luid");
  EXPECT_FALSE(defaults.object(OVPushPersistentData::key("luid")));

  // A cached dictionary containing a non-text value ("n": 1) yields no token fields at all.
  defaults.set(Value(Dictionary{{"token", "t"}, {"n", 1}}), pushkit::settings::kTokensCacheKey);
  EXPECT_TRUE(OVPushPersistentData::tokenFields().empty());
  OVPushPersistentData::setTokenFields({{"token", "t"}});
  EXPECT_EQ(OVPushPersistentData::tokenFields(), (Dictionary{{"token", "t"}}));
}

}  // namespace
