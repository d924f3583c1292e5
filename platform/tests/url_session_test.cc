/*
 * Exercises the URL session client against a loopback HTTP server that each test sets up, and
 * against hostile test servers. It checks completions, delegate callbacks, cancellation,
 * invalidation, body limits, header lookup, download files and transfer metrics.
 * Completion-handler tests route each task's callback into an Outcome or DownloadOutcome, whose
 * mutex and condition variable let the test thread block until the session's worker delivers;
 * delegate tests do the same through RecordingDelegate or LateAnsweringDelegate. Every waiter
 * gives up after ten seconds, so a hung task fails an assertion instead of stalling the run.
 */
#include "platform/urlsession/url_session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/file_manager.h"
#include "platform/oslog/os_log.h"
#include "platform/testing/hostile_server.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/temp_home.h"

namespace {

using namespace std::chrono_literals;
using platform::Data;
using platform::Error;
using platform::URL;
using platform::URLRequest;
using platform::URLResponsePtr;
using platform::URLSession;
using platform::testing::LoopbackServer;

// Collects the one completion of a task and lets the test wait for it.
struct Outcome {
  // Guards every field below: the handler writes them on the session's thread, and the test reads
  // them only after wait returns or while holding this lock.
  std::mutex mutex;
  std::condition_variable changed;
  // Counts deliveries rather than flagging one, so a second completion shows up as 2 instead of
  // silently overwriting the first; wait's predicate is calls > 0.
  int calls = 0;
  bool onWorker = false;
  std::optional<Data> data;
  URLResponsePtr response;
  std::optional<Error> error;

  // The closure captures this and the session by reference, so the Outcome must outlive the task's
  // completion; each test keeps it on the stack until wait has returned.
  platform::DataTaskCompletion handler(URLSession& session) {
    return [this, &session](std::optional<Data> d, URLResponsePtr r, std::optional<Error> e) {
      std::lock_guard lock(mutex);
      ++calls;
      // Evaluated inside the callback, so it records the thread that actually delivered, not the
      // thread that created the task.
      onWorker = session.isDelegateThread();
      data = std::move(d);
      response = std::move(r);
      error = std::move(e);
      changed.notify_all();
    };
  }
  // Returns false after ten seconds without a call; tests wrap it in ASSERT_TRUE so a timeout
  // stops the test before any field is read.
  bool wait() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return calls > 0; });
  }
  std::string body() const { return data ? std::string(data->begin(), data->end()) : "<none>"; }
};

class URLSessionTest : public ::testing::Test {
 protected:
  // Routes are registered before start, and the fixture is rebuilt for each test, so every test
  // gets a fresh server; a failed start aborts the test through ASSERT_TRUE.
  void SetUp() override {
    auto& s = server_.server();
    // The content type carries a charset parameter and the custom header is later looked up in
    // lowercase, so this route checks both MIME parsing and case-insensitive lookup.
    s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Kind", "greeting");
      res.set_content("hello body", "text/plain; charset=utf-8");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    // No content is set, yet tests expect present but empty data rather than none.
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    // Redirects to /hello, so a task sees two transactions and a redirect count of 1.
    s.Get("/redirect",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // Joining the X-Test header and the body with a colon proves both were sent: "yes" and "a=1"
      // give "yes:a=1".
      res.set_content(req.get_header_value("X-Test") + ":" + req.body, "text/plain");
    });
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Sleeps 1.5 s, long enough that the cancel test cancels at about 100 ms before any answer;
      // that test then waits 1.6 s to outlast it.
      std::this_thread::sleep_for(1500ms);
      res.set_content("late", "text/plain");
    });
    ASSERT_TRUE(server_.start());
  }

  LoopbackServer server_;
};

TEST_F(URLSessionTest, CompletionGetsBodyAndHTTPResponseOnTheWorkerThread) {
  auto& session = URLSession::shared();
  Outcome outcome;
  session.dataTask(*URL::string(server_.url("/hello")), outcome.handler(session))->resume();
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.body(), "hello body");
  EXPECT_FALSE(outcome.error);
  EXPECT_TRUE(outcome.onWorker);
  // asHTTPResponse gives nullptr for a non-HTTP response, hence the ASSERT_NE before use.
  auto* http = platform::asHTTPResponse(outcome.response);
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->statusCode(), 200);
  // The server sent "text/plain; charset=utf-8", so the MIME type is expected without its
  // parameters.
  EXPECT_EQ(http->mimeType(), "text/plain");
  // Sent as X-Kind, looked up as x-kind.
  EXPECT_EQ(http->value("x-kind"), "greeting");
}

TEST_F(URLSessionTest, StatusesBodiesAndMethods) {
  struct Case {
    const char* name;
    URLRequest request;
    int status;
    std::string body;
  };
  // Built before the table because each Case stores its own copy of a URLRequest.
  URLRequest post(*URL::string(server_.url("/echo")));
  post.httpMethod = "POST";
  post.setValue("yes", "X-Test");
  post.httpBody = Data{'a', '=', '1'};
  const Case cases[] = {
      {"404 keeps its body", URLRequest(*URL::string(server_.url("/missing"))), 404, "not here"},
      {"204 has an empty body", URLRequest(*URL::string(server_.url("/empty"))), 204, ""},
      {"POST sends headers and body", post, 200, "yes:a=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Outcome per case, so calls and fields never carry over from the previous case.
    Outcome outcome;
    URLSession::shared().dataTask(c.request, outcome.handler(URLSession::shared()))->resume();
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.data);
    EXPECT_EQ(outcome.body(), c.body);
    EXPECT_EQ(platform::asHTTPResponse(outcome.response)->statusCode(), c.status);
  }
}

TEST_F(URLSessionTest, TransportFailuresReportAnErrorAndNoData) {
  platform::testing::ClosingServer closing;
  struct Case {
    const char* name;
    std::string url;
    std::int64_t code;
  };
  // The file scheme is expected to be refused as unsupported, not read, and port 1 on loopback is
  // expected to refuse the connection.
  const Case cases[] = {
      {"connection closed without answer", closing.url("/x"),
       platform::NSURLErrorNetworkConnectionLost},
      {"file URL is not read", "file:///etc/hostname", platform::NSURLErrorUnsupportedURL},
      {"nobody listening", "http://127.0.0.1:1/", platform::NSURLErrorCannotConnectToHost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome;
    URLSession::shared()
        .dataTask(*URL::string(c.url), outcome.handler(URLSession::shared()))
        ->resume();
    ASSERT_TRUE(outcome.wait());
    // Both domain and code are checked, and data must be absent, not merely empty.
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, platform::NSURLErrorDomain);
    EXPECT_EQ(outcome.error->code, c.code);
    EXPECT_FALSE(outcome.data);
  }
}

TEST_F(URLSessionTest, CancelEndsTheTaskOnceWithTheCancellationError) {
  // A session of its own, so invalidateAndCancel at the end leaves the shared session untouched.
  auto session = URLSession::make({});
  Outcome outcome;
  auto task = session->dataTask(*URL::string(server_.url("/slow")), outcome.handler(*session));
  task->resume();
  // Gives the request time to reach the slow route before the cancel.
  std::this_thread::sleep_for(100ms);
  task->cancel();
  // A repeated cancel must not produce a second completion; calls is expected to stay at 1.
  task->cancel();
  ASSERT_TRUE(outcome.wait());
  std::this_thread::sleep_for(1600ms);  // the server's late answer must not deliver again
  // Still held while reading, since the worker could otherwise write concurrently.
  std::lock_guard lock(outcome.mutex);
  EXPECT_EQ(outcome.calls, 1);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code, platform::NSURLErrorCancelled);
  EXPECT_EQ(task->state(), platform::URLSessionTaskState::completed);
  session->invalidateAndCancel();
}

// Records every delegate call in order.
class RecordingDelegate : public platform::URLSessionDataDelegate {
 public:
  // answer_ is passed back to every response handler this delegate receives.
  explicit RecordingDelegate(platform::URLSessionResponseDisposition answer) : answer_(answer) {}

  void didReceiveResponse(
      URLSession& session, platform::URLSessionDataTask&, const URLResponsePtr& response,
      std::function<void(platform::URLSessionResponseDisposition)> handler) override {
    // Recorded before the disposition is given, so "response" always precedes whatever the
    // disposition triggers.
    record(session, "response");
    isHTTP = platform::asHTTPResponse(response) != nullptr;
    // Answered synchronously, inside the callback.
    handler(answer_);
  }
  void didReceiveData(URLSession& session, platform::URLSessionDataTask&,
                      const Data& data) override {
    record(session, "data");
    // Chunks are concatenated, so the test compares the whole body, however it was split.
    body.append(data.begin(), data.end());
  }
  void didFinishCollectingMetrics(
      URLSession& session, platform::URLSessionDataTask&,
      const std::shared_ptr<const platform::URLSessionTaskMetrics>& m) override {
    record(session, "metrics");
    metrics = m;
  }
  void didCompleteWithError(URLSession& session, platform::URLSessionDataTask&,
                            const std::optional<Error>& e) override {
    record(session, "complete");
    // error and done change under the lock, and notify_all wakes wait.
    std::lock_guard lock(mutex);
    error = e;
    done = true;
    changed.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return done; });
  }
  // A call off the delegate thread inserts "off-thread" before its name, which breaks any expected
  // call list. Consecutive repeats collapse, so response, data, data, metrics, complete is stored
  // as response, data, metrics, complete; tests therefore check the order of kinds, not counts.
  void record(URLSession& session, const std::string& what) {
    std::lock_guard lock(mutex);
    if (!session.isDelegateThread()) calls.push_back("off-thread");
    if (calls.empty() || calls.back() != what) calls.push_back(what);
  }

  std::mutex mutex;
  std::condition_variable changed;
  // Set only by didCompleteWithError.
  bool done = false;
  bool isHTTP = false;
  std::vector<std::string> calls;
  std::string body;
  std::shared_ptr<const platform::URLSessionTaskMetrics> metrics;
  std::optional<Error> error;

 private:
  platform::URLSessionResponseDisposition answer_;
};

TEST_F(URLSessionTest, DelegateSeesResponseDataMetricsCompleteInOrder) {
  auto delegate =
      std::make_shared<RecordingDelegate>(platform::URLSessionResponseDisposition::allow);
  // A session made with a delegate and a task made without a completion handler report only
  // through the delegate.
  auto session = URLSession::make({}, delegate);
  auto task = session->dataTask(URLRequest(*URL::string(server_.url("/redirect"))));
  task->resume();
  ASSERT_TRUE(delegate->wait());
  // Because record folds repeats, this checks order, not how many data chunks came.
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"response", "data", "metrics", "complete"}));
  EXPECT_EQ(delegate->body, "hello body");
  EXPECT_FALSE(delegate->error);
  ASSERT_TRUE(delegate->metrics);
  // One transaction for the redirect and one for /hello.
  ASSERT_EQ(delegate->metrics->transactionMetrics.size(), 2u);
  EXPECT_EQ(delegate->metrics->redirectCount, 1);
  const auto& last = *delegate->metrics->transactionMetrics.back();
  EXPECT_EQ(last.networkProtocolName, "http/1.1");
  // The second request is expected to reuse the first one's connection.
  EXPECT_TRUE(last.isReusedConnection);
  EXPECT_TRUE(last.requestStartDate && last.responseEndDate);
  EXPECT_GE(last.responseEndDate->secondsSince1970, last.requestStartDate->secondsSince1970);
  // response() reports the final URL after the redirect, not the requested one.
  EXPECT_EQ(task->response()->url().absoluteString(), server_.url("/hello"));
  session->invalidateAndCancel();
}

TEST_F(URLSessionTest, CancelDispositionEndsTheTaskWithTheCancellationError) {
  auto delegate =
      std::make_shared<RecordingDelegate>(platform::URLSessionResponseDisposition::cancel);
  auto session = URLSession::make({}, delegate);
  session->dataTask(URLRequest(*URL::string(server_.url("/hello"))))->resume();
  ASSERT_TRUE(delegate->wait());
  // With the cancel disposition, no data callback comes and the body stays empty.
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"response", "metrics", "complete"}));
  ASSERT_TRUE(delegate->error);
  EXPECT_EQ(delegate->error->code, platform::NSURLErrorCancelled);
  EXPECT_TRUE(delegate->body.empty());
  session->invalidateAndCancel();
}

TEST_F(URLSessionTest, NonHTTPResponseSeam) {
  auto delegate =
      std::make_shared<RecordingDelegate>(platform::URLSessionResponseDisposition::allow);
  platform::URLSessionConfiguration configuration;
  // This flag makes the delegate receive a response that asHTTPResponse does not accept, which
  // isHTTP records.
  configuration.reportsNonHTTPResponsesForTesting = true;
  auto session = URLSession::make(configuration, delegate);
  session->dataTask(URLRequest(*URL::string(server_.url("/hello"))))->resume();
  ASSERT_TRUE(delegate->wait());
  EXPECT_FALSE(delegate->isHTTP);
  session->invalidateAndCancel();
}

TEST_F(URLSessionTest, FinishTasksAndInvalidateLetsRunningTasksDeliver) {
  auto session = URLSession::make({});
  Outcome outcome;
  session->dataTask(*URL::string(server_.url("/hello")), outcome.handler(*session))->resume();
  // Invalidation is requested and the last outside handle is dropped while the task runs; the task
  // must still deliver its body.
  session->finishTasksAndInvalidate();
  std::weak_ptr<URLSession> weak = session;
  session.reset();
  ASSERT_TRUE(outcome.wait());
  {
    std::lock_guard lock(outcome.mutex);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.body(), "hello body");
  }
  // The worker lets go of the session once its task ended.
  for (int i = 0; i < 200 && !weak.expired(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(weak.expired());
}

// A task cancelled or resumed after its session's worker stopped leaves nothing queued that would
// keep the session, its worker and its transfer handles alive for good.
TEST_F(URLSessionTest, TasksTouchedAfterTheWorkerStoppedLetTheSessionGo) {
  // Runs once with a late cancel only and once with a late resume as well.
  for (const bool resumeLate : {false, true}) {
    SCOPED_TRACE(resumeLate ? "resumed late" : "cancelled late");
    auto session = URLSession::make({});
    Outcome outcome;
    // Both tasks share one Outcome, so calls counts deliveries from either; the expected 1 means
    // only done ever delivered.
    auto done = session->dataTask(*URL::string(server_.url("/hello")), outcome.handler(*session));
    auto idle = session->dataTask(*URL::string(server_.url("/hello")), outcome.handler(*session));
    done->resume();
    ASSERT_TRUE(outcome.wait());
    session->invalidateAndCancel();
    std::weak_ptr<URLSession> weak = session;
    session.reset();
    // The worker has stopped once only the two tasks hold the session.
    for (int i = 0; i < 200 && weak.use_count() > 2; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(weak.use_count(), 2);
    done->cancel();
    if (resumeLate) idle->resume();
    done.reset();
    idle.reset();
    // Checked at once, with no polling: neither the late cancel nor the late resume left anything
    // holding the session.
    EXPECT_TRUE(weak.expired());
    std::lock_guard lock(outcome.mutex);
    EXPECT_EQ(outcome.calls, 1) << "a task resumed after the session stopped never runs";
  }
}

// A hostile server never sizes the client's memory: a body is refused once it passes the
// request's limit (announced or sent), and without a limit a lying length ends as a lost
// connection instead of a reservation of its size.
TEST_F(URLSessionTest, HostilePeersEndWithAnErrorWithoutSizingMemory) {
  platform::testing::HostileServer hostile;
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::int64_t> limit;
    std::int64_t code;
  };
  // 1 << 20 is 1,048,576 bytes; nullopt means no limit, and in that case a huge announced length
  // is expected to end as a lost connection.
  const Case cases[] = {
      {"huge announced length, no limit", "/huge-length/a.png", std::nullopt,
       platform::NSURLErrorNetworkConnectionLost},
      {"huge announced length over the limit", "/huge-length/a.png", 1 << 20,
       platform::NSURLErrorDataLengthExceedsMaximum},
      {"endless chunked body", "/endless/a.png", 1 << 20,
       platform::NSURLErrorDataLengthExceedsMaximum},
      {"long body announced over the limit", "/long/3000000/a.png", 1 << 20,
       platform::NSURLErrorDataLengthExceedsMaximum},
      {"no readable status line", "/no-status/a.png", std::nullopt,
       platform::NSURLErrorBadServerResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    URLRequest request(*URL::string(hostile.url(c.path)));
    request.bodyLengthLimit = c.limit;
    Outcome outcome;
    URLSession::shared().dataTask(request, outcome.handler(URLSession::shared()))->resume();
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, c.code);
    EXPECT_FALSE(outcome.data);
  }
  // The endless body was cut short near the limit, not read on.
  EXPECT_LT(hostile.bytesSent(), 64u << 20);
}

// A HEAD request reads no body, so the length its response announces is no reason to refuse it.
TEST_F(URLSessionTest, AHeadRequestIsNotRefusedForTheBodyItWouldGet) {
  platform::testing::HostileServer hostile;
  URLRequest request(*URL::string(hostile.url("/huge-length/a.png")));
  request.httpMethod = "HEAD";
  // 1000 bytes is far below the announced length, yet no error is expected because a HEAD reads no
  // body.
  request.bodyLengthLimit = 1000;
  Outcome outcome;
  URLSession::shared().dataTask(request, outcome.handler(URLSession::shared()))->resume();
  ASSERT_TRUE(outcome.wait());
  EXPECT_FALSE(outcome.error) << outcome.error->code;
  auto* http = platform::asHTTPResponse(outcome.response);
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->statusCode(), 200);
}

// A peer that sends as many header fields as the header limit lets through, on every response of
// a redirect chain, holds the session's worker no longer than an ordinary response would: each
// field is found by name, not by a search of all the fields before it.
TEST_F(URLSessionTest, AFloodOfHeaderFieldsIsReadWithoutASearchPerField) {
  platform::testing::HostileServer hostile;
  Outcome outcome;
  URLSession::shared()
      .dataTask(*URL::string(hostile.url("/header-flood/3/a")),
                outcome.handler(URLSession::shared()))
      ->resume();
  // The ten-second wait is the time bound this test enforces.
  ASSERT_TRUE(outcome.wait()) << "the worker was still reading header fields";
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.body(), "ok");
  auto* http = platform::asHTTPResponse(outcome.response);
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->statusCode(), 200);
  EXPECT_EQ(http->value("29999"), "");
  // Two bytes matches the "ok" body.
  EXPECT_EQ(http->value("Content-Length"), "2");
}

// A failure the task's error code cannot name (NSURLErrorUnknown) is logged with libcurl's reason.
TEST_F(URLSessionTest, AFailureWithoutANamedCodeIsLoggedWithItsReason) {
  platform::testing::HostileServer hostile;
  std::mutex mutex;
  std::vector<std::string> reasons;
  // The hook sees every log entry, possibly on the worker, so reasons is filled under its own
  // mutex and only URLSession entries are kept.
  platform::OSLog::setCaptureHook([&](const platform::OSLogEntry& entry) {
    std::lock_guard lock(mutex);
    if (entry.category == "URLSession") reasons.push_back(entry.message);
  });
  Outcome outcome;
  URLSession::shared()
      .dataTask(*URL::string(hostile.url("/long-header/a")), outcome.handler(URLSession::shared()))
      ->resume();
  const bool ended = outcome.wait();
  // Cleared before any assertion, so an early ASSERT cannot leave the hook holding references to
  // these locals.
  platform::OSLog::setCaptureHook(nullptr);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(outcome.error);
  // If libcurl's failure maps to a named code, there is no unknown-code log to check.
  if (outcome.error->code != platform::NSURLErrorUnknown) GTEST_SKIP() << "named by its code";
  std::lock_guard lock(mutex);
  ASSERT_EQ(reasons.size(), 1u);
  const std::string prefix = "URL session transfer failed: ";
  // rfind(prefix, 0) == 0 is a starts-with test.
  EXPECT_EQ(reasons[0].rfind(prefix, 0), 0u) << reasons[0];
  // More than ten characters after the prefix, so the reason is not empty.
  EXPECT_GT(reasons[0].size(), prefix.size() + 10) << reasons[0];
}

// Field names are found without regard to case and a field set again keeps its place, however
// many fields there are.
TEST(HTTPHeaders, FieldsAreFoundByNameAndKeepTheirOrder) {
  // Sizes from 3 to 500 fields, so both small and large header sets take the same checks.
  for (const int count : {3, 31, 32, 33, 500}) {
    SCOPED_TRACE(count);
    platform::HTTPHeaders headers;
    for (int i = 0; i < count; ++i) headers.set("X-Field-" + std::to_string(i), "v");
    // Setting a name again in another case replaces the value, while the first spelling and its
    // position stay; the loop below checks this.
    headers.set("x-field-0", "again");
    headers.set("X-FIELD-" + std::to_string(count - 1), "last");
    EXPECT_EQ(headers.value("X-Field-0"), "again");
    EXPECT_EQ(headers.value("x-field-" + std::to_string(count - 1)), "last");
    // A name never set gives nullopt.
    EXPECT_EQ(headers.value("X-Field-" + std::to_string(count)), std::nullopt);
    std::vector<std::string> names;
    for (const auto& [name, value] : headers) names.push_back(name);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(names[i], "X-Field-" + std::to_string(i));
  }
}

// Collects the one completion of a download task, checking the file while it exists.
struct DownloadOutcome {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::optional<std::string> contents;  // the file's bytes, read inside the completion
  std::optional<Error> error;
  int status = 0;

  platform::DownloadTaskCompletion handler() {
    return [this](std::optional<URL> location, URLResponsePtr response, std::optional<Error> e) {
      std::lock_guard lock(mutex);
      // Read inside the handler, since the file is expected to be gone once the completion
      // returns.
      if (location) {
        auto data = platform::FileManager::defaultManager().contents(location->path());
        // "<unreadable>" tells a location whose file could not be read apart from no location at
        // all (nullopt).
        contents = data ? std::string(data->begin(), data->end()) : "<unreadable>";
      }
      // status stays 0 when the response is not HTTP.
      if (auto* http = platform::asHTTPResponse(response)) status = http->statusCode();
      error = std::move(e);
      done = true;
      changed.notify_all();
    };
  }
  bool wait() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return done; });
  }
};

TEST_F(URLSessionTest, DownloadTasksStreamTheBodyToAFileThatLeavesNoTrace) {
  platform::testing::TempHome home;
  platform::testing::HostileServer hostile;
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::string> contents;
    int status;
    std::optional<std::int64_t> code;
  };
  // Error cases expect no file contents but still status 200, because the response headers arrived
  // before the body was refused.
  const Case cases[] = {
      {"body", server_.url("/hello"), "hello body", 200, std::nullopt},
      {"error status keeps its body", server_.url("/missing"), "not here", 404, std::nullopt},
      {"empty body", server_.url("/empty"), "", 204, std::nullopt},
      {"endless body over the limit", hostile.url("/endless/a.png"), std::nullopt, 200,
       platform::NSURLErrorDataLengthExceedsMaximum},
      // Refused once its headers are read: the response is known, none of its body is kept.
      {"huge announced length over the limit", hostile.url("/huge-length/a.png"), std::nullopt, 200,
       platform::NSURLErrorDataLengthExceedsMaximum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    URLRequest request(*URL::string(c.url));
    // The same 1 MiB limit applies to every case; only the hostile ones exceed it.
    request.bodyLengthLimit = 1 << 20;
    DownloadOutcome outcome;
    URLSession::shared().downloadTask(request, outcome.handler())->resume();
    ASSERT_TRUE(outcome.wait());
    std::lock_guard lock(outcome.mutex);
    EXPECT_EQ(outcome.contents, c.contents);
    EXPECT_EQ(outcome.status, c.status);
    // Compares optional codes, so cases with and without an error use one check.
    EXPECT_EQ(outcome.error ? std::optional(outcome.error->code) : std::nullopt, c.code);
  }
  // Every body file is gone once its completion returned, whatever the outcome.
  auto tmp = platform::FileManager::defaultManager().temporaryDirectory();
  ASSERT_TRUE(tmp);
  // Polls up to 100 × 5 ms = 0.5 s for the directory to empty.
  for (int i = 0; i < 100 && !std::filesystem::is_empty(*tmp); ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(std::filesystem::is_empty(*tmp));
}

// Keeps the response handler to answer later, from the test's thread.
class LateAnsweringDelegate : public platform::URLSessionDataDelegate {
 public:
  void didReceiveResponse(
      URLSession&, platform::URLSessionDataTask&, const URLResponsePtr&,
      std::function<void(platform::URLSessionResponseDisposition)> handler) override {
    std::lock_guard lock(mutex);
    // Stored, not called, so the task waits on its disposition until the test answers.
    answer = std::move(handler);
    changed.notify_all();
  }
  std::function<void(platform::URLSessionResponseDisposition)> waitForResponse() {
    std::unique_lock lock(mutex);
    // On timeout this returns an empty function, which the caller's ASSERT_TRUE catches.
    changed.wait_for(lock, 10s, [&] { return answer != nullptr; });
    return answer;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void(platform::URLSessionResponseDisposition)> answer;
};

TEST_F(URLSessionTest, ADispositionAnsweredAfterTheSessionIsGoneDoesNothing) {
  // Runs once with the test releasing the task before answering, and once with it keeping the
  // task.
  for (bool keepTask : {false, true}) {
    SCOPED_TRACE(keepTask ? "task kept" : "task released");
    auto delegate = std::make_shared<LateAnsweringDelegate>();
    auto session = URLSession::make({}, delegate);
    auto task = session->dataTask(URLRequest(*URL::string(server_.url("/hello"))));
    task->resume();
    auto answer = delegate->waitForResponse();
    ASSERT_TRUE(answer);
    std::weak_ptr<URLSession> weakSession = session;
    // The session is invalidated and dropped while the disposition is still pending.
    session->invalidateAndCancel();
    session.reset();
    if (!keepTask) {
      task.reset();
      // Polls up to 400 × 5 ms = 2 s for the session to be freed.
      for (int i = 0; i < 400 && !weakSession.expired(); ++i) std::this_thread::sleep_for(5ms);
      ASSERT_TRUE(weakSession.expired());
    }
    // From another thread than the worker, after the worker stopped (or is gone).
    std::thread([&] { answer(platform::URLSessionResponseDisposition::allow); }).join();
    if (task) {
      // The cancellation reaches the task on the worker, which may not have run it yet.
      for (int i = 0; i < 400 && task->state() != platform::URLSessionTaskState::completed; ++i) {
        std::this_thread::sleep_for(5ms);
      }
      EXPECT_EQ(task->state(), platform::URLSessionTaskState::completed);
    }
  }
}

// An upload's request phase lasts until its body went out; its response phase starts with the
// first byte back, not when the upload began.
TEST_F(URLSessionTest, UploadMetricsSplitTheRequestAndTheResponse) {
  platform::testing::HostileServer hostile;
  auto delegate =
      std::make_shared<RecordingDelegate>(platform::URLSessionResponseDisposition::allow);
  auto session = URLSession::make({}, delegate);
  URLRequest upload(*URL::string(hostile.url("/slow-read/upload")));
  upload.httpMethod = "POST";
  // 8 << 20 is an 8 MiB body, large enough for the request phase to take measurable time.
  upload.httpBody = Data(8 << 20, 'u');
  session->dataTask(upload)->resume();
  ASSERT_TRUE(delegate->wait());
  ASSERT_FALSE(delegate->error);
  ASSERT_TRUE(delegate->metrics);
  const auto& t = *delegate->metrics->transactionMetrics.back();
  ASSERT_TRUE(t.requestStartDate && t.requestEndDate && t.responseStartDate && t.responseEndDate);
  // Phase lengths in seconds, from the difference of the two dates.
  const double request = t.requestEndDate->secondsSince1970 - t.requestStartDate->secondsSince1970;
  const double response =
      t.responseEndDate->secondsSince1970 - t.responseStartDate->secondsSince1970;
  // The upload must take over 100 ms and outlast the response phase.
  EXPECT_GT(request, 0.1);
  EXPECT_GT(request, response);
  // The response phase must not start before the request phase ended.
  EXPECT_GE(t.responseStartDate->secondsSince1970, t.requestEndDate->secondsSince1970);
  session->invalidateAndCancel();
}

}  // namespace
