// The last-activity tracker: the record, the retry timeline on virtual time, user-id changes.
#include "OrvantaPushKit/push_user_tracker.h"

#include <gtest/gtest.h>

#include "OrvantaPushKit/ov_push_persistent_data.h"
#include "platform/dispatch/main_queue_clock.h"
#include "platform/testing/loopback_server.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::MainQueueClock;
using platform::Value;
using pushkit::PushUserTracker;
using pushtools::PushBackend;
using Data = pushkit::OVPushPersistentData;

constexpr double kLaunch = 1774605600;  // 2026-03-27T10:00:00Z

class PushUserTrackerTest : public PushKitTest {
 protected:
  void SetUp() override {
    PushKitTest::SetUp();
    platform::Clock::setNow(kLaunch);
    MainQueueClock::setVirtual(true);
  }
  void TearDown() override {
    MainQueueClock::setVirtual(false);
    platform::Clock::setNow(std::nullopt);
    PushKitTest::TearDown();
  }

  void replyToRecords(PushBackend::ReplyKind kind) {
    PushBackend::Reply reply;
    reply.kind = kind;
    reply.stall = std::chrono::seconds(30);
    backend_.setReply(PushBackend::kTrackingPath, reply);
  }
  std::vector<PushBackend::Received> records() const {
    return backend_.received(PushBackend::kTrackingPath);
  }
  // Waits until `count` records arrived and the tracker has handled the last reply.
  void waitForReply(std::size_t count, const std::function<bool()>& handled) {
    ASSERT_TRUE(pumpUntil([&] { return records().size() >= count && handled(); }));
    EXPECT_EQ(records().size(), count);
  }
  // The record's fields.
  static platform::Dictionary fields(const PushBackend::Received& record) {
    EXPECT_TRUE(record.json) << record.body;
    return record.json.value_or(platform::Dictionary{});
  }
};

TEST_F(PushUserTrackerTest, RecordIsPrettyPrintedJSONWithoutSignature) {
  auto tracker = PushUserTracker::make(std::nullopt);
  tracker->appDidBecomeActive();
  tracker->appDidBecomeActive();  // later activations do nothing
  EXPECT_TRUE(tracker->isFinishedLaunch());
  waitForReply(1, [&] { return !tracker->isRequesting(); });
  const auto record = records().at(0);
  EXPECT_EQ(fields(record), (platform::Dictionary{{"scope", "velmar"},
                                                  {"type", "last_activity"},
                                                  {"production_id", kProductionId},
                                                  {"luid", ""},
                                                  {"last_activity_time", 1774605600}}));
  EXPECT_NE(record.body.find("\n  \"scope\" : \"velmar\""), std::string::npos) << record.body;
  EXPECT_EQ(record.header("content-type"), "application/json");
  EXPECT_EQ(record.header("velmar-sign"), "");
  EXPECT_EQ(record.header("production-id"), "");
  EXPECT_EQ(tracker->retryAttempt(), 0);
  EXPECT_TRUE(logged("[LastActivity] success"));
}

TEST_F(PushUserTrackerTest, FailingRecordIsRetriedAfterTwoToThirtyTwoSecondsThenDropped) {
  replyToRecords(PushBackend::ReplyKind::httpError);  // HTTP 500 every time
  auto tracker = PushUserTracker::make("U1");
  tracker->appDidBecomeActive();
  waitForReply(1, [&] { return tracker->retryAttempt() == 1; });
  for (int retry = 1; retry <= 5; ++retry) {
    SCOPED_TRACE("retry " + std::to_string(retry));
    EXPECT_TRUE(tracker->isRequesting());  // waiting for the retry
    EXPECT_EQ(MainQueueClock::pendingCount(), 1u);
    const auto delay = std::chrono::seconds(1 << retry);
    MainQueueClock::advance(delay - 1ms);
    platform::RunLoop::drainMain();
    EXPECT_EQ(records().size(), static_cast<std::size_t>(retry));  // not yet
    MainQueueClock::advance(1ms);
    waitForReply(retry + 1, [&] {
      return retry < 5 ? tracker->retryAttempt() == retry + 1 : !tracker->isRequesting();
    });
  }
  // After the sixth failure the record is dropped: nothing waits, nothing more is sent.
  EXPECT_FALSE(tracker->isRequesting());
  EXPECT_EQ(tracker->retryAttempt(), 5);
  EXPECT_EQ(MainQueueClock::pendingCount(), 0u);
  for (const auto& record : records()) {
    EXPECT_EQ(*fields(record).find("luid"), Value("U1"));
    EXPECT_EQ(*fields(record).find("last_activity_time"), Value(1774605600));
  }
  EXPECT_TRUE(logged("[LastActivity] failure: HTTP 500, retry 5 in 32 s"));

  // The retries are spent for the whole process: a later failing record is dropped at once.
  tracker->updateLUID("U2");
  waitForReply(7, [&] { return !tracker->isRequesting(); });
  EXPECT_EQ(MainQueueClock::pendingCount(), 0u);
  EXPECT_EQ(*fields(records().back()).find("luid"), Value("U2"));
}

TEST_F(PushUserTrackerTest, ChangeInFlightIsCarriedByTheNextSendWithTheEarlierTime) {
  struct Case {
    const char* name;
    PushBackend::ReplyKind first;
  };
  for (const Case& c : {Case{"after a success: at once", PushBackend::ReplyKind::code},
                        Case{"after a failure: its retry", PushBackend::ReplyKind::httpError}}) {
    SCOPED_TRACE(c.name);
    backend_.reset();
    backend_.queueReplies(PushBackend::kTrackingPath, {{c.first}});
    auto tracker = PushUserTracker::make("U1");
    tracker->appDidBecomeActive();
    // The reply waits for the main queue, so the record is still in flight here.
    platform::Clock::setNow(kLaunch + 50);
    tracker->updateLUID("U2");
    EXPECT_TRUE(tracker->isLUIDDidChanged());
    if (c.first == PushBackend::ReplyKind::httpError) {
      waitForReply(1, [&] { return tracker->retryAttempt() == 1; });
      MainQueueClock::advance(2s);
    }
    waitForReply(2, [&] { return !tracker->isRequesting(); });
    EXPECT_EQ(*fields(records()[0]).find("luid"), Value("U1"));
    EXPECT_EQ(*fields(records()[1]).find("luid"), Value("U2"));
    EXPECT_EQ(*fields(records()[1]).find("last_activity_time"), Value(1774605600));
    EXPECT_FALSE(tracker->isLUIDDidChanged());
    platform::Clock::setNow(kLaunch);
  }
}

TEST_F(PushUserTrackerTest, TransportFailureEndsTheAttemptAndLeavesTheChangeUntilTheNext) {
  auto tracker = PushUserTracker::make("U1");
  tracker->appDidBecomeActive();
  waitForReply(1, [&] { return !tracker->isRequesting(); });

  // The connection ends without an answer; the record is not sent again on a new one.
  replyToRecords(PushBackend::ReplyKind::close);
  tracker->updateLUID("U2");
  tracker->updateLUID("U3");  // in flight: carried by the next send, but there is none
  ASSERT_TRUE(pumpUntil([&] { return !tracker->isRequesting(); }));
  ASSERT_EQ(records().size(), 2u);
  EXPECT_EQ(*fields(records()[1]).find("luid"), Value("U2"));
  EXPECT_EQ(tracker->retryAttempt(), 0);
  EXPECT_EQ(MainQueueClock::pendingCount(), 0u);
  EXPECT_TRUE(tracker->isLUIDDidChanged());
  EXPECT_TRUE(logged("[LastActivity] failure: no HTTP response, not retried"));

  // A stalled answer keeps the record in flight; the next change is then carried by it.
  const std::size_t before = backend_.received().size();
  replyToRecords(PushBackend::ReplyKind::stall);
  tracker->updateLUID("U4");
  ASSERT_TRUE(backend_.waitForRequests(before + 1, 5s));
  tracker->updateLUID("U5");
  backend_.setReply(PushBackend::kTrackingPath, {});
  backend_.releaseStalls();
  waitForReply(before + 2, [&] { return !tracker->isRequesting(); });
  EXPECT_EQ(*fields(records()[before]).find("luid"), Value("U4"));
  EXPECT_EQ(*fields(records()[before + 1]).find("luid"), Value("U5"));
}

// A reply that announces a body over what the tracker reads of it is still an HTTP reply: its
// status decides (a 500 is retried, a 2xx sends the user-id change made meanwhile), and its body
// is not read.
TEST_F(PushUserTrackerTest, AReplyWithABodyOverTheReadCapIsJudgedByItsStatus) {
  struct Case {
    const char* name;
    int status;
  };
  for (const Case& c :
       {Case{"HTTP 500: retried", 500}, Case{"HTTP 200: the change is sent", 200}}) {
    SCOPED_TRACE(c.name);
    std::mutex mutex;
    std::vector<std::string> luids;  // of the records that arrived
    platform::testing::LoopbackServer tracking;
    tracking.server().Post(
        std::string("/") + PushBackend::kTrackingPath,
        [&](const httplib::Request& request, httplib::Response& response) {
          auto record = platform::JSONSerialization::jsonObject(request.body);
          std::lock_guard lock(mutex);
          luids.push_back(record && record->asDictionary() && record->asDictionary()->find("luid")
                              ? *record->asDictionary()->find("luid")->asString()
                              : "?");
          response.status = luids.size() == 1 ? c.status : 200;
          // A type the server does not compress, so the announced length is the body's own.
          response.set_content(std::string(100 * 1024, 'x'), "application/octet-stream");
        });
    ASSERT_TRUE(tracking.start());
    writeBundle(tracking.url() + "/");
    auto tracker = PushUserTracker::make("U1");
    tracker->appDidBecomeActive();
    tracker->updateLUID("U2");  // the reply waits for the main queue: the record is in flight
    if (c.status == 500) {
      ASSERT_TRUE(pumpUntil([&] { return tracker->retryAttempt() == 1; }));
      MainQueueClock::advance(2s);
    }
    ASSERT_TRUE(pumpUntil([&] {
      std::lock_guard lock(mutex);
      return luids.size() == 2 && !tracker->isRequesting();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(luids, (std::vector<std::string>{"U1", "U2"}));
    EXPECT_FALSE(logged("[LastActivity] failure: no HTTP response, not retried"));
  }
}

TEST_F(PushUserTrackerTest, UserIdChanges) {
  // Before the first activation a change is only kept; the activation's record carries it.
  auto tracker = PushUserTracker::make("U1");
  tracker->updateLUID("U9");
  EXPECT_FALSE(tracker->isRequesting());
  EXPECT_EQ(Data::string(Data::kLuid), "U9");
  tracker->appDidBecomeActive();
  waitForReply(1, [&] { return !tracker->isRequesting(); });
  EXPECT_EQ(*fields(records()[0]).find("luid"), Value("U9"));

  // The same id again sends nothing; a new one stamps now; none sends "" and removes the entry.
  tracker->updateLUID("U9");
  EXPECT_FALSE(tracker->isRequesting());
  EXPECT_FALSE(tracker->isLUIDDidChanged());
  platform::Clock::setNow(kLaunch + 99.9);
  tracker->updateLUID(std::nullopt);
  EXPECT_TRUE(tracker->isRequesting());
  EXPECT_EQ(Data::string(Data::kLuid), std::nullopt);
  waitForReply(2, [&] { return !tracker->isRequesting(); });
  EXPECT_EQ(*fields(records()[1]).find("luid"), Value(""));
  EXPECT_EQ(*fields(records()[1]).find("last_activity_time"), Value(1774605699));
  tracker->updateLUID(std::nullopt);
  EXPECT_FALSE(tracker->isRequesting());
}

TEST_F(PushUserTrackerTest, UnusableTrackingURLSendsNothingAndStaysIdle) {
  writeBundle(backend_.baseURL());
  // A bundle whose tracking URL does not parse.
  auto folder = home_.path() / "BadTracking";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "Info.json")
      << R"({"CFBundleIdentifier":"com.orvanta.pushtest","OVPushTrackingURL":"not a url"})";
  platform::Bundle::setMain(folder);
  auto tracker = PushUserTracker::make("U1");
  tracker->appDidBecomeActive();
  EXPECT_FALSE(tracker->isRequesting());
  tracker->updateLUID("U2");
  EXPECT_FALSE(tracker->isRequesting());
  platform::RunLoop::runMainUntil([] { return false; }, 50ms);
  EXPECT_TRUE(records().empty());
  EXPECT_TRUE(logged("[LastActivity] not sent: the tracking URL 'not a url' does not parse"));
}

TEST_F(PushUserTrackerTest, RecordThatCannotBeWrittenIsNotSentAndTheLogSaysWhy) {
  const std::string notUTF8 = "U\xC3\x28";
  struct Case {
    const char* name;
    std::function<void(PushUserTracker&)> run;
  };
  const Case cases[] = {
      {"the host's user id", [&](PushUserTracker& t) { t.updateLUID(notUTF8); }},
      {"the stored user id, changed outside the kit",
       [&](PushUserTracker& t) {
         Data::set(notUTF8, Data::kLuid);
         t.markLUIDChanged(true);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.reset();
    pushkit::OVPushLogger::setAllLog("");
    auto tracker = PushUserTracker::make("U1");
    tracker->appDidBecomeActive();
    waitForReply(1, [&] { return !tracker->isRequesting(); });
    c.run(*tracker);
    EXPECT_FALSE(tracker->isRequesting());
    platform::RunLoop::runMainUntil([] { return false; }, 50ms);
    EXPECT_EQ(records().size(), 1u);
    EXPECT_TRUE(logged("[LastActivity] not sent: the record cannot be written as JSON"));
  }
}

}  // namespace
