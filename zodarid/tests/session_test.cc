/*
 * Tests Session end to end against local HTTP servers run inside the test process. Requests go
 * through send or sendTask with a callback queue, an optional header handler and a completion.
 * Collector stores what reaches the main queue, and that delivery only happens while the test
 * pumps the main run loop through RunLoop::runMainUntil. The SessionTest fixture's route handlers
 * run on server threads and share counters with the test under mutex_. Other tests check how a raw
 * task result is classified, cancellation, when the header handler runs, build failures, and the
 * awaitable send wrappers driven by asio::co_spawn.
 */
#include "OrvantaZodaRid/session.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvantaZodaRid/session_async.h"
#include "OrvantaZodaRid/task_metrics.h"
#include "adapted_request.h"
#include "platform/dispatch/concurrency.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/recording_server.h"
#include "session_delegate.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchQueue;
using platform::RunLoop;
using platform::URL;
using zodarid::NetworkingError;
using zodarid::RequestProvider;
using zodarid::Session;
using zodarid::TaskResponse;
using Reason = zodarid::NetworkingError::ResponseErrorReason;

std::string text(const platform::Data& data) { return std::string(data.begin(), data.end()); }

// Collects the completions of one request on the main queue (the test pumps the main thread).
struct Collector {
  // Counts deliveries, so a second completion for the same request shows up as 2.
  int calls = 0;
  bool onMain = false;
  std::optional<TaskResponse> record;

  // Captures this, so the Collector must outlive the request it is handed to.
  Session::Completion completion() {
    return [this](TaskResponse response) {
      ++calls;
      onMain = platform::isMainThread();
      record = std::move(response);
    };
  }
  // Completions are queued to the main queue, so they run only while this pumps the main run loop.
  // Returns false if no call came within 10 s.
  bool wait() {
    return RunLoop::runMainUntil([&] { return calls > 0; }, 10s);
  }
  // The failure's response reason, or nullptr.
  const Reason* reason() const {
    // Null for a success, for no record yet, or for a request-side (build) error.
    return record && record->error() ? record->error()->responseReason() : nullptr;
  }
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello body", "text/plain");
    });
    // Answers 204 with no body; tests expect it to succeed with present, empty data.
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // The status code comes from the numeric path segment, e.g. /status/404 answers 404.
      res.status = std::stoi(req.matches[1]);
      res.set_content("status body", "text/plain");
    });
    s.Get("/redirect",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    s.Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"name":"Rex","age":3})", "application/json");
    });
    s.Get("/agent", [this](const httplib::Request& req, httplib::Response& res) {
      // Handlers run on server threads, so agents_ is only touched under mutex_.
      std::lock_guard lock(mutex_);
      agents_.push_back(req.get_header_value("User-Agent"));
      res.set_content("ok", "text/plain");
    });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // Echoes target (path plus query), Content-Type and body joined by '|', which lets tests
      // check what actually crossed the wire.
      res.set_content(req.target + "|" + req.get_header_value("Content-Type") + "|" + req.body,
                      "text/plain");
    });
    // Answers once the test lets go (or after 3 s), so cancellations meet a running request.
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      ++slowArrived_;
      // wait_for releases mutex_ while blocked, so other handlers and the test can still lock it.
      // The 3 s bound keeps a forgotten release from hanging the server.
      released_.wait_for(lock, 3s, [&] { return release_; });
      res.set_content("late", "text/plain");
    });
    ASSERT_TRUE(server_.start());
  }
  // Releases every held /slow handler so they answer at once. One test also calls this directly to
  // let held responses arrive while it is still running.
  void TearDown() override {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock before notifying, so a handler that is about to wait cannot miss the
      // release.
      release_ = true;
    }
    released_.notify_all();
  }

  RequestProvider provider(const std::string& path) {
    return RequestProvider::get(*URL::string(server_.url()), path);
  }
  bool waitForSlow(int count) {
    // Polls for up to 500 × 2 ms, about 1 s, until enough /slow requests have reached the server.
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (slowArrived_ >= count) return true;
      }
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  std::vector<std::string> agents() {
    std::lock_guard lock(mutex_);
    return agents_;
  }

  platform::testing::LoopbackServer server_;
  Session session_{platform::URLSessionConfiguration::defaultConfiguration()};
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  // Cumulative over the whole test, so a second batch of three after one earlier request waits for
  // 4.
  int slowArrived_ = 0;
  std::vector<std::string> agents_;
};

TEST_F(SessionTest, SuccessDeliversBodyResponseAndMetricsOnTheMainQueueOnce) {
  Collector collector;
  auto task =
      session_.sendTask(provider("hello"), DispatchQueue::main(), nullptr, collector.completion());
  ASSERT_TRUE(task);
  EXPECT_EQ(task->request().url.absoluteString(), server_.url("/hello"));
  ASSERT_TRUE(collector.wait());
  // Pumps a further 50 ms with no stop condition, to catch a late second completion.
  RunLoop::runMainUntil([] { return false; }, 50ms);
  EXPECT_EQ(collector.calls, 1);
  EXPECT_TRUE(collector.onMain);
  const TaskResponse& record = *collector.record;
  EXPECT_FALSE(record.error());
  EXPECT_EQ(text(*record.data()), "hello body");
  EXPECT_EQ(record.response()->statusCode(), 200);
  ASSERT_TRUE(record.metrics());
  EXPECT_EQ(record.metrics()->transactionMetrics.size(), 1u);
  EXPECT_EQ(zodarid::networkProtocolName(*record.metrics()), "http/1.1");
  // The delegate no longer tracks the task once its completion has been delivered.
  EXPECT_EQ(zodarid::SessionAccess::delegate(session_).taskCount(), 0u);
}

TEST_F(SessionTest, OnlyStatuses200To299Succeed) {
  struct Case {
    const char* path;
    int status;
    const char* body;  // the delivered body of a success, or nullptr for a failure
  };
  // Only 200–299 succeed; 204 succeeds with empty data. Failures carry invalidHTTPStatus with the
  // status code and drop data, response and metrics.
  const Case cases[] = {
      {"empty", 204, ""},
      {"status/200", 200, "status body"},
      {"status/299", 299, "status body"},
      {"status/300", 300, nullptr},
      {"status/404", 404, nullptr},
      {"status/500", 500, nullptr},
  };
  {
    // HTTP/1.1 cannot end on a 1xx status: the client waits past it for a final response, and
    // what follows is no response, so the task fails in transport.
    Collector collector;
    session_.send(provider("status/199"), DispatchQueue::main(), nullptr, collector.completion());
    ASSERT_TRUE(collector.wait());
    ASSERT_TRUE(collector.reason());
    EXPECT_EQ(collector.reason()->kind(), Reason::Case::urlSessionError);
    EXPECT_FALSE(collector.record->data());
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Collector collector;
    session_.send(provider(c.path), DispatchQueue::main(), nullptr, collector.completion());
    ASSERT_TRUE(collector.wait());
    const TaskResponse& record = *collector.record;
    if (c.body) {
      EXPECT_FALSE(record.error());
      ASSERT_TRUE(record.data());
      EXPECT_EQ(text(*record.data()), c.body);
      EXPECT_EQ(record.response()->statusCode(), c.status);
    } else {
      ASSERT_TRUE(collector.reason());
      EXPECT_EQ(collector.reason()->kind(), Reason::Case::invalidHTTPStatus);
      EXPECT_EQ(collector.reason()->statusCode(), c.status);
      EXPECT_FALSE(record.data());
      EXPECT_FALSE(record.response());
      EXPECT_FALSE(record.metrics());
    }
  }
}

TEST(SessionRecord, TheFirstMatchingRuleDecides) {
  const URL url = *URL::string("http://h/");
  auto http = [&](int status) {
    return std::make_shared<const platform::HTTPURLResponse>(url, status, platform::HTTPHeaders());
  };
  struct Case {
    const char* name;
    zodarid::SessionTaskResult result;
    std::optional<Reason::Case> failure;
  };
  // The classification order is: a transport error first, even with a 200 status; then a missing
  // response or a plain URLResponse as nonHTTPURLResponse; then the status range. A success with
  // no data still yields present, empty data.
  const Case cases[] = {
      {"199", {{}, http(199), std::nullopt, nullptr}, Reason::Case::invalidHTTPStatus},
      {"200", {{}, http(200), std::nullopt, nullptr}, std::nullopt},
      {"299", {{}, http(299), std::nullopt, nullptr}, std::nullopt},
      {"300", {{}, http(300), std::nullopt, nullptr}, Reason::Case::invalidHTTPStatus},
      {"error wins over a good status",
       {{}, http(200), platform::Error::urlError(platform::NSURLErrorTimedOut), nullptr},
       Reason::Case::urlSessionError},
      {"no response", {{}, nullptr, std::nullopt, nullptr}, Reason::Case::nonHTTPURLResponse},
      {"non-HTTP response",
       {{},
        std::make_shared<const platform::URLResponse>(url, "text/plain", 0),
        std::nullopt,
        nullptr},
       Reason::Case::nonHTTPURLResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TaskResponse record = zodarid::TaskResponseAccess::makeTaskResponse(c.result);
    if (!c.failure) {
      EXPECT_FALSE(record.error());
      ASSERT_TRUE(record.data());
      EXPECT_TRUE(record.data()->empty());
      continue;
    }
    ASSERT_TRUE(record.error());
    EXPECT_EQ(record.error()->responseReason()->kind(), *c.failure);
    // A failed record keeps only its error; data, response and metrics are all cleared.
    EXPECT_FALSE(record.data() || record.response() || record.metrics());
  }
}

TEST_F(SessionTest, TransportFailuresArriveAsURLSessionErrors) {
  // A response that is not HTTP is cancelled by the delegate.
  platform::URLSessionConfiguration configuration;
  // This configuration makes the transport report responses as non-HTTP. The delegate then cancels
  // the task, so the completion sees NSURLErrorCancelled inside urlSessionError.
  configuration.reportsNonHTTPResponsesForTesting = true;
  Session nonHTTP(configuration);
  Collector cancelled;
  nonHTTP.send(provider("hello"), DispatchQueue::main(), nullptr, cancelled.completion());
  ASSERT_TRUE(cancelled.wait());
  ASSERT_TRUE(cancelled.reason());
  EXPECT_EQ(cancelled.reason()->kind(), Reason::Case::urlSessionError);
  EXPECT_EQ(cancelled.reason()->error()->as<platform::Error>()->code,
            platform::NSURLErrorCancelled);
  EXPECT_EQ(cancelled.record->error()->errorCode(), 2001);

  // A peer that drops the connection.
  platform::testing::ClosingServer closing;
  Collector reset;
  session_.send(RequestProvider::get(*URL::string(closing.url()), "x"), DispatchQueue::main(),
                nullptr, reset.completion());
  ASSERT_TRUE(reset.wait());
  ASSERT_TRUE(reset.reason());
  EXPECT_EQ(reset.reason()->kind(), Reason::Case::urlSessionError);
  EXPECT_EQ(reset.reason()->error()->as<platform::Error>()->code,
            platform::NSURLErrorNetworkConnectionLost);
}

// Cancels one request while the server holds it, then three more with cancelAll, and checks that
// each gets exactly one completion.
TEST_F(SessionTest, CancelAndCancelAllCompleteEachTaskOnceWithTheCancellationError) {
  Collector one;
  auto task = session_.sendTask(provider("slow"), DispatchQueue::main(), nullptr, one.completion());
  ASSERT_TRUE(waitForSlow(1));
  EXPECT_FALSE(task->isCancelled());
  task->cancel();
  // isCancelled is already true when cancel returns, before the completion arrives.
  EXPECT_TRUE(task->isCancelled());
  ASSERT_TRUE(one.wait());

  Collector three[3];
  std::vector<std::shared_ptr<zodarid::SessionTask>> tasks;
  for (auto& collector : three) {
    tasks.push_back(session_.sendTask(provider("slow"), DispatchQueue::main(), nullptr,
                                      collector.completion()));
  }
  // Waits for 4 because slowArrived_ still counts the first request.
  ASSERT_TRUE(waitForSlow(4));
  EXPECT_EQ(zodarid::SessionAccess::delegate(session_).taskCount(), 3u);
  session_.cancelAll();
  for (auto& collector : three) ASSERT_TRUE(collector.wait());
  EXPECT_EQ(zodarid::SessionAccess::delegate(session_).taskCount(), 0u);
  for (const auto& t : tasks) EXPECT_TRUE(t->isCancelled());

  // Let the server answer: nothing is delivered a second time.
  TearDown();
  RunLoop::runMainUntil([] { return false; }, 150ms);
  for (Collector* collector : {&one, &three[0], &three[1], &three[2]}) {
    EXPECT_EQ(collector->calls, 1);
    ASSERT_TRUE(collector->reason());
    EXPECT_EQ(collector->reason()->kind(), Reason::Case::urlSessionError);
    EXPECT_EQ(collector->reason()->error()->as<platform::Error>()->code,
              platform::NSURLErrorCancelled);
  }
}

TEST_F(SessionTest, HeaderHandlerRunsBeforeTheCompletionOnASerialQueue) {
  auto queue = DispatchQueue::makeSerial("test.session.callbacks");
  std::mutex mutex;
  std::vector<std::string> events;
  std::atomic<int> ended{0};
  auto note = [&](std::string event) {
    std::lock_guard lock(mutex);
    // Tags any callback that runs off the serial queue, so a wrong queue shows up in the event
    // text.
    events.push_back((queue->isCurrent() ? "" : "off-queue ") + std::move(event));
  };
  session_.send(
      provider("hello"), *queue,
      [&](std::shared_ptr<const platform::HTTPURLResponse> response) {
        note("header " + std::to_string(response->statusCode()));
      },
      [&](TaskResponse record) {
        note("completion " + text(*record.data()));
        ++ended;
      });
  // A header handler without a completion still runs; nothing is called at the end.
  session_.send(
      provider("status/404"), *queue,
      [&](std::shared_ptr<const platform::HTTPURLResponse> response) {
        note("header " + std::to_string(response->statusCode()));
        ++ended;
      },
      nullptr);
  ASSERT_TRUE(RunLoop::runMainUntil([&] { return ended == 2; }, 10s));
  // An empty sync waits until every block already on the queue has run, so events is complete
  // before it is read.
  queue->sync([] {});
  std::lock_guard lock(mutex);
  ASSERT_EQ(events.size(), 3u);
  auto position = [&](const std::string& event) {
    // Returns events.size() for a missing event, so "< 3" also asserts that the 404 header event
    // exists.
    return std::find(events.begin(), events.end(), event) - events.begin();
  };
  EXPECT_LT(position("header 200"), position("completion hello body"));
  EXPECT_LT(position("header 404"), 3);
}

// The header handler runs as soon as the response's headers are in: while the server still holds
// the body back, and also when a time-out ends the task before any of the body came.
TEST(SessionHeaders, TheHeaderHandlerRunsWhenTheHeadersArrive) {
  struct Case {
    const char* name;
    double timeout;
    std::optional<std::int64_t> code;  // of the completion's urlSessionError
  };
  const Case cases[] = {
      {"the body follows once the handler ran", 10, std::nullopt},
      {"a time-out comes after the headers", 0.5, platform::NSURLErrorTimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;  // under the server's lock
    std::atomic<bool> heldUntilSeen{false};
    platform::testing::RecordingServer server(
        [&](platform::testing::RecordingServer::Connection& connection,
            const platform::testing::RawRequest&) {
          // Announces four body bytes but sends only the headers, then holds the body until the
          // client's header handler has run.
          connection.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
          // Stays false if the handler had not run within 5 s, i.e. if the client waited for the
          // body first.
          heldUntilSeen = connection.waitUntil([&] { return seen; }, 5s);
          if (!c.code) connection.send("body");
          // Keeps the connection open, so the task can end only through the body or the client's
          // own time-out.
          connection.pause(10s);
        });
    Session session(platform::URLSessionConfiguration::defaultConfiguration());
    RequestProvider request = RequestProvider::get(*URL::string(server.url()), "held");
    request.setTimeoutInterval(c.timeout);
    int headerCalls = 0;
    Collector collector;
    session.send(
        request, DispatchQueue::main(),
        [&](std::shared_ptr<const platform::HTTPURLResponse> response) {
          ++headerCalls;
          EXPECT_EQ(response->statusCode(), 200);
          // Sets seen through the server, under the server's lock, which wakes the waiting
          // connection.
          server.notify([&] { seen = true; });
        },
        collector.completion());
    ASSERT_TRUE(collector.wait());
    EXPECT_TRUE(heldUntilSeen) << "the header handler ran only with the body or the end";
    EXPECT_EQ(headerCalls, 1);
    if (c.code) {
      ASSERT_TRUE(collector.reason());
      EXPECT_EQ(collector.reason()->kind(), Reason::Case::urlSessionError);
      EXPECT_EQ(collector.reason()->error()->as<platform::Error>()->code, *c.code);
    } else {
      ASSERT_FALSE(collector.record->error());
      EXPECT_EQ(text(*collector.record->data()), "body");
    }
  }
}

// The JSON date makes the build fail before any network work happens.
TEST_F(SessionTest, ABuildFailureIsDeliveredInlineOnTheMainThreadElseLater) {
  RequestProvider invalid = provider("echo");
  invalid.setMethod(zodarid::HTTPMethod::post);
  invalid.setBodyEncoding(zodarid::BodyEncoding::json);
  invalid.setBodyParameters(platform::Dictionary{{"when", platform::Date{0}}});
  bool headerCalled = false;
  auto header = [&](std::shared_ptr<const platform::HTTPURLResponse>) { headerCalled = true; };

  Collector inlineCollector;
  // Called on the main thread with the main queue, the failure is delivered inline: sendTask
  // returns null and the completion has already run.
  EXPECT_FALSE(
      session_.sendTask(invalid, DispatchQueue::main(), header, inlineCollector.completion()));
  EXPECT_EQ(inlineCollector.calls, 1);  // ran before sendTask returned
  const NetworkingError& error = *inlineCollector.record->error();
  ASSERT_TRUE(error.requestReason());
  EXPECT_EQ(error.requestReason()->kind(),
            NetworkingError::RequestErrorReason::Case::jsonEncodeFailed);
  EXPECT_FALSE(inlineCollector.record->data());
  EXPECT_EQ(zodarid::SessionAccess::delegate(session_).taskCount(), 0u);

  Collector later;
  // From another thread the same failure is only queued to the main queue, so nothing has run
  // until the loop is pumped.
  std::thread([&] {
    EXPECT_FALSE(session_.sendTask(invalid, DispatchQueue::main(), header, later.completion()));
  }).join();
  EXPECT_EQ(later.calls, 0);
  ASSERT_TRUE(later.wait());
  EXPECT_TRUE(later.onMain);
  EXPECT_EQ(later.record->error()->errorCode(), 1002);
  // The header handler never runs for a request that failed to build.
  EXPECT_FALSE(headerCalled);
}

TEST_F(SessionTest, GetSendsAPlainRequestAndRefusesTextsTheParserRejects) {
  // getTask takes raw text and returns null for text the URL parser refuses, sending nothing; the
  // agent count below checks that.
  EXPECT_FALSE(session_.getTask(""));
  EXPECT_FALSE(session_.getTask("http://exa mple.com/x"));
  session_.get("no scheme");

  auto task = session_.getTask(server_.url("/agent"));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->request().httpMethod, "GET");
  EXPECT_EQ(task->request().timeoutInterval, 60);
  // getTask sends the URL as it is, with no default User-Agent and a 60 s time-out.
  EXPECT_FALSE(task->request().value("User-Agent"));
  // Waits for the get to finish so the server records the agents in a fixed order.
  ASSERT_TRUE(RunLoop::runMainUntil(
      [&] { return zodarid::SessionAccess::delegate(session_).taskCount() == 0; }, 10s));

  Collector sent;
  session_.send(provider("agent"), DispatchQueue::main(), nullptr, sent.completion());
  ASSERT_TRUE(sent.wait());
  const std::vector<std::string> seen = agents();
  ASSERT_EQ(seen.size(), 2u);  // the refused texts sent nothing
  EXPECT_EQ(seen[0].find("OrvantaNetwork"), std::string::npos);
  EXPECT_EQ(seen[1], zodarid::defaultUserAgent());
}

TEST_F(SessionTest, QueryBodyAndHeadersGoOverTheWire) {
  RequestProvider post = provider("echo");
  post.setMethod(zodarid::HTTPMethod::post);
  post.setQueryParameters(platform::Dictionary{{"b", 2}, {"a", "x y"}});
  post.setBodyEncoding(zodarid::BodyEncoding::json);
  post.setBodyParameters(platform::Dictionary{{"k", true}});
  Collector collector;
  session_.send(post, DispatchQueue::main(), nullptr, collector.completion());
  ASSERT_TRUE(collector.wait());
  ASSERT_FALSE(collector.record->error());
  // The query arrives sorted with %20 for the space, and the JSON body arrives with its
  // Content-Type.
  EXPECT_EQ(text(*collector.record->data()), R"(/echo?a=x%20y&b=2|application/json|{"k":true})");
}

TEST_F(SessionTest, ARedirectMakesTwoTransactions) {
  Collector collector;
  session_.send(provider("redirect"), DispatchQueue::main(), nullptr, collector.completion());
  ASSERT_TRUE(collector.wait());
  const TaskResponse& record = *collector.record;
  ASSERT_FALSE(record.error());
  EXPECT_EQ(text(*record.data()), "hello body");
  // The redirect is followed, so the final response's URL is /hello.
  EXPECT_EQ(record.response()->url().absoluteString(), server_.url("/hello"));
  const auto& metrics = *record.metrics();
  ASSERT_EQ(metrics.transactionMetrics.size(), 2u);
  // The redirect part of the timing must lie between 0 and the total; the +1 allows for
  // millisecond rounding.
  EXPECT_GE(zodarid::redirectDurationMs(metrics), 0);
  EXPECT_LE(zodarid::redirectDurationMs(metrics), zodarid::totalDurationMs(metrics) + 1);
  EXPECT_TRUE(zodarid::isReusedConnection(metrics));
}

// ---- awaitable operations ----

struct Pet {
  std::string name;
  int age = 0;
  static std::optional<Pet> decode(platform::Decoder& decoder) {
    auto name = decoder.decode<std::string>("name");
    auto age = decoder.decode<int>("age");
    // Both fields are required; a missing or mistyped one makes the decode yield nothing.
    if (!name || !age) return std::nullopt;
    return Pet{*name, *age};
  }
};

// Runs one awaitable operation on `executor` and keeps what it yields.
template <typename T>
struct Awaited {
  std::mutex mutex;
  std::optional<T> result;
  // Set last, after result is filled; the test polls it as the signal that result is ready.
  std::atomic<bool> done{false};
  bool resumedOnMain = false;
};

// Records the resuming thread and the value under the lock, then raises done.
template <typename T>
asio::awaitable<void> await(asio::awaitable<T> operation, Awaited<T>* out) {
  T value = co_await std::move(operation);
  {
    std::lock_guard lock(out->mutex);
    out->resumedOnMain = platform::isMainThread();
    out->result.emplace(std::move(value));
  }
  // The last touch: once the test sees it, `out` may go away.
  out->done = true;
}

template <typename T, typename Executor>
bool run(Executor executor, asio::awaitable<T> operation, Awaited<T>& out) {
  // Detached, so the only signal is out.done. Pumping the main loop lets an operation bound to the
  // main executor make progress.
  asio::co_spawn(executor, await(std::move(operation), &out), asio::detached);
  return RunLoop::runMainUntil([&] { return out.done.load(); }, 10s);
}

TEST_F(SessionTest, AwaitableSendYieldsTheBodyOrTheRecordsError) {
  using Body = zodarid::Result<platform::Data, NetworkingError>;
  Awaited<Body> hello, empty, failed, onMain;
  ASSERT_TRUE(run(platform::globalExecutor(), zodarid::send(session_, provider("hello")), hello));
  // On the global executor the operation resumes off the main thread.
  EXPECT_FALSE(hello.resumedOnMain);
  ASSERT_TRUE(hello.result->hasValue());
  EXPECT_EQ(text(hello.result->value()), "hello body");

  ASSERT_TRUE(run(platform::globalExecutor(), zodarid::send(session_, provider("empty")), empty));
  ASSERT_TRUE(empty.result->hasValue());
  EXPECT_TRUE(empty.result->value().empty());

  ASSERT_TRUE(
      run(platform::globalExecutor(), zodarid::send(session_, provider("status/500")), failed));
  ASSERT_FALSE(failed.result->hasValue());
  // A bad status arrives as the Result's NetworkingError, carrying the status code.
  EXPECT_EQ(failed.result->error().responseReason()->statusCode(), 500);

  ASSERT_TRUE(run(platform::mainExecutor(), zodarid::send(session_, provider("hello")), onMain));
  EXPECT_TRUE(onMain.resumedOnMain);
  EXPECT_TRUE(onMain.result->hasValue());
}

TEST_F(SessionTest, AwaitableSendDecodesOrFailsWithTheDecodersError) {
  using Decoded = zodarid::Result<Pet, zodarid::AnyError>;
  Awaited<Decoded> pet, notJSON, missing;
  ASSERT_TRUE(run(platform::globalExecutor(),
                  zodarid::send<Pet>(session_, provider("json"), platform::JSONDecoder()), pet));
  ASSERT_TRUE(pet.result->hasValue());
  EXPECT_EQ(pet.result->value().name, "Rex");
  EXPECT_EQ(pet.result->value().age, 3);

  ASSERT_TRUE(run(platform::globalExecutor(),
                  zodarid::send<Pet>(session_, provider("hello"), platform::JSONDecoder()),
                  notJSON));
  ASSERT_FALSE(notJSON.result->hasValue());
  // A body that is not JSON fails with the decoder's DecodingError, not a NetworkingError, while a
  // bad status below stays a NetworkingError.
  EXPECT_FALSE(notJSON.result->error().is<NetworkingError>());
  ASSERT_TRUE(notJSON.result->error().is<platform::DecodingError>());
  EXPECT_EQ(notJSON.result->error().as<platform::DecodingError>()->kind,
            platform::DecodingError::Kind::dataCorrupted);

  ASSERT_TRUE(run(platform::globalExecutor(),
                  zodarid::send<Pet>(session_, provider("status/404"), platform::JSONDecoder()),
                  missing));
  ASSERT_FALSE(missing.result->hasValue());
  ASSERT_TRUE(missing.result->error().is<NetworkingError>());
  EXPECT_EQ(missing.result->error().as<NetworkingError>()->errorCode(), 2004);
}

// A provider type of the host app's own: everything it sends comes from its overrides.
class EchoProvider : public RequestProvider {
 public:
  // The path "unused" and GET given to the base constructor are replaced by the overrides below.
  explicit EchoProvider(URL base)
      : RequestProvider(std::move(base), "unused", zodarid::HTTPMethod::get) {}
  std::string path() const override { return "echo"; }
  zodarid::HTTPMethod method() const override { return zodarid::HTTPMethod::post; }
  std::optional<platform::Dictionary> queryParameters() const override {
    return platform::Dictionary{{"q", 1}};
  }
  std::optional<platform::Dictionary> bodyParameters() const override {
    return platform::Dictionary{{"b", "x"}};
  }
  zodarid::BodyEncoding bodyEncoding() const override { return zodarid::BodyEncoding::json; }
};

TEST_F(SessionTest, AwaitableSendHonoursADerivedProvidersOverrides) {
  using Body = zodarid::Result<platform::Data, NetworkingError>;
  Awaited<Body> echoed;
  ASSERT_TRUE(run(platform::globalExecutor(),
                  zodarid::send(session_, EchoProvider(*URL::string(server_.url()))), echoed));
  ASSERT_TRUE(echoed.result->hasValue());
  // The echoed target, Content-Type and body show send used each override rather than the values
  // passed to the base constructor.
  EXPECT_EQ(text(echoed.result->value()), R"(/echo?q=1|application/json|{"b":"x"})");
}

}  // namespace
