/*
 * Tests the notification service extension against a loopback image server. Each test builds a
 * fresh OVNotificationService, passes a request through didReceive with a recording handler, and
 * checks what reaches the handler and when. Text styles and payloads without a usable URL must be
 * delivered before didReceive returns. Image styles are delivered after a download writes a cached
 * "pushTemp" file and attaches it. Failed downloads deliver the unchanged content exactly once,
 * and the time limit delivers it at once. The fixture's /slow.png route blocks until release(), so
 * a test can hold a download open. Subclasses check that the overridable hooks and accessors are
 * honoured.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "OrvantaPushKit/ov_notification_service.h"
#include "platform/foundation/file_manager.h"
#include "platform/oslog/os_log.h"
#include "platform/testing/hostile_server.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Dictionary;
using platform::UNNotificationContent;
using pushkit::OVNotificationService;

// Records what the content handler received, from whichever thread calls it.
struct Deliveries {
  // Guards contents, because the handler may run on a download thread while the test thread reads.
  std::mutex mutex;
  // Signalled on each delivery so waitForFirst wakes without polling.
  std::condition_variable changed;
  std::vector<std::shared_ptr<const UNNotificationContent>> contents;

  // The returned handler captures this by pointer, so it may only run while this Deliveries object
  // is alive.
  platform::UNContentHandler handler() {
    return [this](std::shared_ptr<const UNNotificationContent> content) {
      std::lock_guard lock(mutex);
      contents.push_back(std::move(content));
      changed.notify_all();
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return contents.size();
  }
  // Waits at most 10 seconds and returns nullptr on timeout, so callers ASSERT_TRUE the result
  // instead of dereferencing it.
  std::shared_ptr<const UNNotificationContent> waitForFirst() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 10s, [&] { return !contents.empty(); });
    return contents.empty() ? nullptr : contents.front();
  }
};

// Every request has the same title, body and identifier; only userInfo varies, which lets tests
// compare title and userInfo directly against these inputs.
platform::UNNotificationRequest pushRequest(Dictionary userInfo) {
  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  content->setTitle("Daily puzzle");
  content->setBody("A new grid is waiting");
  content->setUserInfo(std::move(userInfo));
  return platform::UNNotificationRequest("req-1", content);
}

// The download completion holds the captured content; once it has run and been released, only
// the service (and the caller's copy) hold the best attempt.
void waitForDownloadToFinish(const std::shared_ptr<OVNotificationService>& service) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    // bestAttemptContent() returns a copy, so 2 means the service's field plus that temporary;
    // while the completion still holds its capture the count is 3.
    if (service->bestAttemptContent().use_count() <= 2) return;
    std::this_thread::sleep_for(1ms);
  }
  // FAIL records the failure and returns from this void helper; the calling test then continues
  // with its own checks.
  FAIL() << "download did not finish";
}

class NotificationServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    // Each route answers with distinct bytes, so the cached file's contents show which URL was
    // downloaded.
    s.Get("/small.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("small-png", "image/png");
    });
    s.Get("/big.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("big-png", "image/png");
    });
    s.Get("/photo.jpg", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("jpeg-bytes", "image/jpeg");
    });
    // Answers 404 with an HTML body; ImageStylesAttachTheRightDownload expects that body to be
    // written and attached anyway.
    s.Get("/missing.png", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not found page", "text/html");
    });
    // Holds the server thread until release() sets released_, or for at most 5 seconds, so a
    // download stays in flight while a test drives the time limit.
    s.Get("/slow.png", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(slowMutex_);
      slowRelease_.wait_for(lock, 5s, [this] { return released_; });
      res.set_content("late-png", "image/png");
    });
    ASSERT_TRUE(server_.start());
  }
  void TearDown() override {
    // Unblocks any /slow.png handler first, so stop() does not wait out its 5-second cap.
    release();
    server_.stop();
    // The kit's log lines reach the home's log file on a thread of their own: they land before
    // the home goes.
    platform::OSLog::flush();
  }
  // The flag is set under slowMutex_ so the wait predicate cannot miss it. It is never reset, so
  // later /slow.png requests in the same test answer at once.
  void release() {
    std::lock_guard lock(slowMutex_);
    released_ = true;
    slowRelease_.notify_all();
  }
  // The service saves downloads here as pushTemp plus the URL's extension; the directory lies
  // inside the per-test home.
  fs::path cachedFile(const std::string& name) {
    return fs::path(platform::FileManager::defaultManager().cachesDirectory()->path()) / name;
  }
  // A missing file reads as an empty string rather than failing.
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Declared first, so it is built before the server and destroyed after it.
  platform::testing::TempHome home_;  // a new $PLATFORM_HOME per test
  platform::testing::LoopbackServer server_;
  std::mutex slowMutex_;
  std::condition_variable slowRelease_;
  // Read and written only under slowMutex_.
  bool released_ = false;
};

// Style 1 and style 2 ignore image URLs. Style 3 needs vmr_image_url to be present and parsable.
// In every case the content is handed over synchronously and unchanged.
TEST_F(NotificationServiceTest, TextStylesAndUnusableURLsDeliverUnchangedBeforeReturning) {
  struct Case {
    const char* name;
    Dictionary userInfo;
  };
  const Case cases[] = {
      {"style 1 with URLs", {{"vmr_style", "1"}, {"vmr_image_url", server_.url("/small.png")}}},
      {"style 2 with URLs", {{"vmr_style", "2"}, {"vmr_big_image_url", server_.url("/big.png")}}},
      {"style 3 with an empty small URL",
       {{"vmr_style", "3"}, {"vmr_big_image_url", server_.url("/big.png")}}},
      {"style 3 with a URL the parser rejects",
       {{"vmr_style", "3"}, {"vmr_image_url", "http://exa mple/x.png"}}},
      {"no payload at all", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = std::make_shared<OVNotificationService>();
    Deliveries deliveries;
    service->didReceive(pushRequest(c.userInfo), deliveries.handler());
    // Checked immediately, with no wait: any delivery here happened on the calling thread.
    ASSERT_EQ(deliveries.count(), 1u) << "delivered before didReceive returned";
    const auto& content = *deliveries.contents[0];
    EXPECT_EQ(content.title(), "Daily puzzle");
    EXPECT_EQ(content.userInfo(), c.userInfo);
    EXPECT_TRUE(content.attachments().empty());
    // Delivery takes the handler out, which is why the later time-limit call cannot deliver a
    // second time.
    EXPECT_FALSE(service->contentHandler()) << "the handler is taken out on delivery";
    service->serviceExtensionTimeWillExpire();
    EXPECT_EQ(deliveries.count(), 1u);
  }
}

// Styles 3 and 5 download vmr_image_url. Style 4 downloads vmr_big_image_url and falls back to
// vmr_image_url. The file extension and attachment type follow the URL: .png gives public.png and
// .jpg gives public.jpeg.
TEST_F(NotificationServiceTest, ImageStylesAttachTheRightDownload) {
  struct Case {
    const char* name;
    Dictionary userInfo;
    const char* file;
    const char* bytes;
    const char* type;
  };
  const Case cases[] = {
      {"style 3 takes the small image",
       {{"vmr_style", "3"},
        {"vmr_image_url", server_.url("/small.png")},
        {"vmr_big_image_url", server_.url("/big.png")}},
       "pushTemp.png",
       "small-png",
       "public.png"},
      {"style 4 takes the big image",
       {{"vmr_style", "4"},
        {"vmr_image_url", server_.url("/small.png")},
        {"vmr_big_image_url", server_.url("/big.png")}},
       "pushTemp.png",
       "big-png",
       "public.png"},
      {"style 4 without a big URL takes the small one",
       {{"vmr_style", "4"}, {"vmr_image_url", server_.url("/small.png")}},
       "pushTemp.png",
       "small-png",
       "public.png"},
      {"style 5 is handled as 3",
       {{"vmr_style", "5"}, {"vmr_image_url", server_.url("/photo.jpg")}},
       "pushTemp.jpg",
       "jpeg-bytes",
       "public.jpeg"},
      {"a 404 body is written and offered",
       {{"vmr_style", "3"}, {"vmr_image_url", server_.url("/missing.png")}},
       "pushTemp.png",
       "not found page",
       "public.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = std::make_shared<OVNotificationService>();
    Deliveries deliveries;
    service->didReceive(pushRequest(c.userInfo), deliveries.handler());
    // Delivery happens on the download's completion, so the test waits for it.
    auto content = deliveries.waitForFirst();
    ASSERT_TRUE(content);
    ASSERT_EQ(content->attachments().size(), 1u);
    const auto& attachment = content->attachments()[0];
    EXPECT_EQ(attachment.identifier(), "attachment");
    EXPECT_EQ(attachment.type(), c.type);
    EXPECT_EQ(attachment.url().path(), cachedFile(c.file).string());
    // All png cases share pushTemp.png, so matching bytes prove that this case's download replaced
    // the previous case's file.
    EXPECT_EQ(read(cachedFile(c.file)), c.bytes) << "a later image overwrites the file";
    EXPECT_EQ(content->userInfo(), c.userInfo);
    service->serviceExtensionTimeWillExpire();
    EXPECT_EQ(deliveries.count(), 1u);
  }
}

// Each failure must still deliver the original content, without an attachment and without a second
// delivery after the download ends.
TEST_F(NotificationServiceTest, FailedDownloadsDeliverOnceWithoutAttachment) {
  platform::testing::ClosingServer closing;
  // A readable file inside the home; the file URL case checks that it is never copied into
  // pushTemp.png.
  const fs::path secret = home_.path() / "secret.png";
  std::ofstream(secret) << "private";
  struct Case {
    const char* name;
    std::string url;
    const char* leftoverFile;  // written but refused, or nothing written
  };
  // With a query, the saved name keeps "?size=2" after the extension, so the bytes land in that
  // oddly named file and are not attached.
  const Case cases[] = {
      {"a query after the extension is refused", server_.url("/small.png?size=2"),
       "pushTemp.png?size=2"},
      {"connection closed without a body", closing.url("/x.png"), nullptr},
      {"a file URL is not read", "file://" + secret.string(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each case so the final exists check sees only this case's writes.
    fs::remove(cachedFile("pushTemp.png"));
    auto service = std::make_shared<OVNotificationService>();
    Deliveries deliveries;
    service->didReceive(pushRequest({{"vmr_style", "3"}, {"vmr_image_url", c.url}}),
                        deliveries.handler());
    auto content = deliveries.waitForFirst();
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->attachments().empty());
    // Waiting until the download is released ensures that a late second delivery would be counted.
    waitForDownloadToFinish(service);
    EXPECT_EQ(deliveries.count(), 1u);
    if (c.leftoverFile) {
      EXPECT_EQ(read(cachedFile(c.leftoverFile)), "small-png");
    }
    EXPECT_FALSE(fs::exists(cachedFile("pushTemp.png")));
  }
}

// The time limit delivers the untouched content without the image. The late download still writes
// its file, but delivers nothing and does not alter the content already handed over.
TEST_F(NotificationServiceTest, TimeLimitDeliversAtOnceAndTheLateDownloadNothing) {
  auto service = std::make_shared<OVNotificationService>();
  Deliveries deliveries;
  service->didReceive(
      pushRequest({{"vmr_style", "3"}, {"vmr_image_url", server_.url("/slow.png")}}),
      deliveries.handler());
  // Nothing yet, because /slow.png is blocked until release().
  EXPECT_EQ(deliveries.count(), 0u);
  service->serviceExtensionTimeWillExpire();
  ASSERT_EQ(deliveries.count(), 1u);
  EXPECT_TRUE(deliveries.contents[0]->attachments().empty());
  release();
  waitForDownloadToFinish(service);
  EXPECT_EQ(deliveries.count(), 1u);
  EXPECT_EQ(read(cachedFile("pushTemp.png")), "late-png") << "the download still finished";
  EXPECT_TRUE(deliveries.contents[0]->attachments().empty()) << "the delivered copy never changes";
}

// The pending download does not keep the service alive: the weak pointer expires once the last
// strong reference goes. The 200 ms window gives the released download time to complete without
// delivering.
TEST_F(NotificationServiceTest, ReleasedServiceIgnoresItsDownload) {
  auto service = std::make_shared<OVNotificationService>();
  Deliveries deliveries;
  service->didReceive(
      pushRequest({{"vmr_style", "3"}, {"vmr_image_url", server_.url("/slow.png")}}),
      deliveries.handler());
  std::weak_ptr<OVNotificationService> weak = service;
  service.reset();
  EXPECT_TRUE(weak.expired());
  release();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(deliveries.count(), 0u);
}

// The fixed seed 7 makes the 0–3000 µs delays repeatable. In each round either the download or the
// time limit may win, but exactly one delivery must occur.
TEST_F(NotificationServiceTest, TimeLimitRacingTheDownloadDeliversExactlyOnce) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> delayMicros(0, 3000);
  int withImage = 0;
  for (int round = 0; round < 150; ++round) {
    auto service = std::make_shared<OVNotificationService>();
    Deliveries deliveries;
    service->didReceive(
        pushRequest({{"vmr_style", "3"}, {"vmr_image_url", server_.url("/small.png")}}),
        deliveries.handler());
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    service->serviceExtensionTimeWillExpire();
    // Lets the losing path finish before counting, so a double delivery would show.
    waitForDownloadToFinish(service);
    ASSERT_EQ(deliveries.count(), 1u) << "round " << round;
    withImage += deliveries.contents[0]->attachments().empty() ? 0 : 1;
  }
  // Recorded rather than asserted, because how many rounds the download wins depends on timing.
  RecordProperty("deliveredWithImage", withImage);
}

// Replaces the best attempt from handleData and stubs downloadFile to fail. The test expects the
// image to arrive anyway, so the image path does not go through this override.
class ReplacingService : public OVNotificationService {
 public:
  void handleData(const pushkit::OVPushData& data) override {
    seenPushId = data.pushId();
    auto replacement = std::make_shared<platform::UNMutableNotificationContent>();
    replacement->setTitle("Replaced " + data.title());
    // A distinct userInfo shows that the delivered content is this replacement, not the request's
    // content.
    replacement->setUserInfo(Dictionary{{"replaced", true}});
    setBestAttemptContent(replacement);
  }
  void downloadFile(const platform::URL&, DownloadHandler handler) override {
    overrideCalled = true;
    handler(std::nullopt);
  }
  std::string seenPushId;
  bool overrideCalled = false;
};

TEST_F(NotificationServiceTest, SubclassReplacementIsDeliveredAndGetsTheImage) {
  auto service = std::make_shared<ReplacingService>();
  Deliveries deliveries;
  // vmr_id and vmr_title reach handleData as pushId() and title().
  Dictionary userInfo{{"vmr_id", "p7"},
                      {"vmr_title", "Hi"},
                      {"vmr_style", "3"},
                      {"vmr_image_url", server_.url("/small.png")}};
  service->didReceive(pushRequest(userInfo), deliveries.handler());
  auto content = deliveries.waitForFirst();
  ASSERT_TRUE(content);
  EXPECT_EQ(service->seenPushId, "p7");
  EXPECT_EQ(content->title(), "Replaced Hi");
  EXPECT_EQ(content->userInfo(), (Dictionary{{"replaced", true}}));
  EXPECT_EQ(content->attachments().size(), 1u);
  EXPECT_FALSE(service->overrideCalled) << "the road uses the kit's own download";
}

class DroppingService : public OVNotificationService {
 public:
  // A null best attempt means neither didReceive nor the time limit has anything to deliver.
  void handleData(const pushkit::OVPushData&) override { setBestAttemptContent(nullptr); }
};

TEST_F(NotificationServiceTest, NoBestAttemptMeansNothingIsDelivered) {
  auto service = std::make_shared<DroppingService>();
  Deliveries deliveries;
  service->didReceive(pushRequest({{"vmr_style", "1"}}), deliveries.handler());
  service->serviceExtensionTimeWillExpire();
  EXPECT_EQ(deliveries.count(), 0u);
}

// A hostile image server never grows the extension or leaves a file behind: a body past the
// largest size any attachment may have is cut off (announced or sent), nothing partial replaces
// "pushTemp", and a server that never answers leaves the time limit to deliver.
TEST_F(NotificationServiceTest, HostileImageServersDeliverWithoutImageAndLeaveNoFile) {
  // Each case writes "earlier image" first, so any partial body that overwrote pushTemp.png would
  // show.
  platform::testing::HostileServer hostile;
  struct Case {
    const char* name;
    std::string path;
    bool hangs;
  };
  const Case cases[] = {
      {"a huge announced length and 10 bytes", "/huge-length/a.png", false},
      {"an endless chunked body", "/endless/a.png", false},
      {"a 2 GB body", "/long/2147483648/a.png", false},
      {"a server that never answers", "/hang/a.png", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(cachedFile("pushTemp.png")) << "earlier image";
    auto service = std::make_shared<OVNotificationService>();
    Deliveries deliveries;
    service->didReceive(pushRequest({{"vmr_style", "3"}, {"vmr_image_url", hostile.url(c.path)}}),
                        deliveries.handler());
    // A server that never answers gets no delivery of its own, so the test checks for silence over
    // 100 ms and then triggers the time limit.
    if (c.hangs) {
      std::this_thread::sleep_for(100ms);
      EXPECT_EQ(deliveries.count(), 0u);
      service->serviceExtensionTimeWillExpire();
    }
    auto content = deliveries.waitForFirst();
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->attachments().empty());
    // The hanging download never completes, so only the other cases wait for it.
    if (!c.hangs) waitForDownloadToFinish(service);
    EXPECT_EQ(deliveries.count(), 1u);
    EXPECT_EQ(read(cachedFile("pushTemp.png")), "earlier image") << "nothing partial replaced it";
    // Downloaded bodies pass through the temporary directory, which must be empty again after a
    // refused body.
    auto tmp = platform::FileManager::defaultManager().temporaryDirectory();
    ASSERT_TRUE(tmp);
    EXPECT_TRUE(fs::is_empty(*tmp)) << "no body file stays behind";
  }
  // 200u << 20 is 209,715,200 bytes, far below the 2,147,483,648-byte body, so a body read to its
  // end would fail this check.
  EXPECT_LT(hostile.bytesSent(), 200u << 20) << "bodies were cut off, not read on";
}

// Keeps the handler and the content in its own fields, through the overridable accessors.
class OwnStateService : public OVNotificationService {
 public:
  ContentHandler contentHandler() const override {
    std::lock_guard lock(mutex_);
    return handler_;
  }
  void setContentHandler(ContentHandler handler) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  std::shared_ptr<platform::UNMutableNotificationContent> bestAttemptContent() const override {
    std::lock_guard lock(mutex_);
    return content_;
  }
  void setBestAttemptContent(std::shared_ptr<platform::UNMutableNotificationContent> c) override {
    std::lock_guard lock(mutex_);
    content_ = std::move(c);
  }

 private:
  // Mutable so the const getters can lock it.
  mutable std::mutex mutex_;
  ContentHandler handler_;
  std::shared_ptr<platform::UNMutableNotificationContent> content_;
};

// Covers the immediate, download and time-limit paths. Each must deliver once and clear the
// handler through setContentHandler.
TEST_F(NotificationServiceTest, ASubclassKeepingItsOwnStateIsDeliveredOnEveryPath) {
  struct Case {
    const char* name;
    Dictionary userInfo;
    bool timeLimit;
    std::size_t attachments;
  };
  const Case cases[] = {
      {"text style, at once", {{"vmr_style", "1"}}, false, 0},
      {"image style, after the download",
       {{"vmr_style", "3"}, {"vmr_image_url", server_.url("/small.png")}},
       false,
       1},
      {"image style, at the time limit",
       {{"vmr_style", "3"}, {"vmr_image_url", server_.url("/slow.png")}},
       true,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = std::make_shared<OwnStateService>();
    Deliveries deliveries;
    service->didReceive(pushRequest(c.userInfo), deliveries.handler());
    if (c.timeLimit) service->serviceExtensionTimeWillExpire();
    auto content = deliveries.waitForFirst();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->attachments().size(), c.attachments);
    EXPECT_FALSE(service->contentHandler()) << "taken out through the accessor";
    service->serviceExtensionTimeWillExpire();
    EXPECT_EQ(deliveries.count(), 1u);
  }
  // Unblocks the time-limit case's /slow.png request before the server stops.
  release();
}

}  // namespace
