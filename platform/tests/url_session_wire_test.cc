// What a URL session puts on the wire and when it reports, against a peer that records every
// request as it arrived: the method and header fields as built, no request sent twice, the
// response as soon as its headers are in, and idle time-outs as asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/recording_server.h"
#include "platform/urlsession/url_session.h"

namespace {

using namespace std::chrono_literals;
using platform::Data;
using platform::Error;
using platform::URL;
using platform::URLRequest;
using platform::URLResponsePtr;
using platform::URLSession;
using platform::testing::RawRequest;
using platform::testing::RecordingServer;
using SteadyClock = std::chrono::steady_clock;

// The one completion of a task, and when it came.
struct Outcome {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  std::optional<Data> data;
  URLResponsePtr response;
  std::optional<Error> error;
  SteadyClock::time_point at;

  platform::DataTaskCompletion handler() {
    return [this](std::optional<Data> d, URLResponsePtr r, std::optional<Error> e) {
      std::lock_guard lock(mutex);
      ++calls;
      at = SteadyClock::now();
      data = std::move(d);
      response = std::move(r);
      error = std::move(e);
      changed.notify_all();
    };
  }
  bool wait() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 15s, [&] { return calls > 0; });
  }
  std::optional<std::int64_t> code() const {
    return error ? std::optional<std::int64_t>(error->code) : std::nullopt;
  }
  int status() const {
    const auto* http = platform::asHTTPResponse(response);
    return http ? http->statusCode() : 0;
  }
};

// Sends `request` on `session` and waits for its completion.
void run(URLSession& session, const URLRequest& request, Outcome& outcome) {
  session.dataTask(request, outcome.handler())->resume();
  ASSERT_TRUE(outcome.wait());
}

URLRequest requestFor(const RecordingServer& server, const std::string& path,
                      const std::string& method, std::optional<std::string> body = std::nullopt) {
  URLRequest request(*URL::string(server.url(path)));
  request.httpMethod = method;
  if (body) request.httpBody = Data(body->begin(), body->end());
  return request;
}

// The method, the header fields and the body on the wire are the request's own; the session adds
// only Host, Accept, Accept-Encoding and the body's Content-Length, and never a Content-Type.
TEST(URLSessionWire, TheRequestGoesOutAsBuilt) {
  struct Case {
    const char* name;
    std::string method;
    std::optional<std::string> body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::set<std::string> expectedNames;  // beside host, accept and accept-encoding
  };
  const Case cases[] = {
      {"GET without a body", "GET", std::nullopt, {{"X-A", "1"}}, {"x-a"}},
      {"GET with an empty body", "GET", "", {}, {}},
      {"POST with JSON",
       "POST",
       R"({"p":1})",
       {{"Content-Type", "application/json"}},
       {"content-type", "content-length"}},
      {"POST without a body or type", "POST", std::nullopt, {}, {"content-length"}},
      {"POST with a raw body and no type", "POST", "raw", {}, {"content-length"}},
      {"PUT with a raw body and no type", "PUT", "raw", {}, {"content-length"}},
      {"PATCH without a body", "PATCH", std::nullopt, {{"X-B", "2"}}, {"x-b", "content-length"}},
      {"DELETE with a body",
       "DELETE",
       "d",
       {{"Content-Type", "text/plain"}},
       {"content-type", "content-length"}},
      {"OPTIONS without a body", "OPTIONS", std::nullopt, {}, {}},
      {"an own Accept replaces the platform's", "GET", std::nullopt, {{"Accept", "text/csv"}}, {}},
  };
  RecordingServer server;
  auto session = URLSession::make({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    URLRequest request = requestFor(server, "/wire", c.method, c.body);
    for (const auto& [name, value] : c.headers) request.setValue(value, name);
    const std::size_t before = server.requests().size();
    Outcome outcome;
    run(*session, request, outcome);
    EXPECT_EQ(outcome.code(), std::nullopt);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 1);
    const RawRequest& sent = requests.back();
    EXPECT_EQ(sent.requestLine(), c.method + " /wire HTTP/1.1");
    std::set<std::string> expected = c.expectedNames;
    expected.insert({"host", "accept", "accept-encoding"});
    auto names = sent.headerNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>(expected.begin(), expected.end())) << sent.head;
    for (const auto& [name, value] : c.headers) EXPECT_EQ(sent.header(name), value);
    EXPECT_EQ(sent.body, c.body.value_or(""));
    if (expected.count("content-length")) {
      EXPECT_EQ(sent.header("Content-Length"), std::to_string(c.body.value_or("").size()));
    }
  }
  session->invalidateAndCancel();
}

// What cannot go out as built is refused before anything is sent: a GET or HEAD with a body (the
// method is never changed to carry it) and a CR, LF or NUL in the method or a header field, which
// would end the line and start a field (or a request) of the caller's making.
TEST(URLSessionWire, ARequestThatCannotGoOutAsBuiltFailsAndSendsNothing) {
  struct Case {
    const char* name;
    std::function<void(URLRequest&)> change;
    bool inSessionHeaders = false;
    std::int64_t code;
    std::string reason;  // part of the error's debug description
  };
  const std::string nul("a\0b", 3);
  const Case cases[] = {
      {"GET with a body",
       [](URLRequest& r) {
         r.httpBody = Data{'{', '}'};
       },
       false, platform::NSURLErrorDataLengthExceedsMaximum, "GET"},
      {"HEAD with a body",
       [](URLRequest& r) {
         r.httpMethod = "HEAD";
         r.httpBody = Data{'x'};
       },
       false, platform::NSURLErrorDataLengthExceedsMaximum, "HEAD"},
      {"CR LF in a value", [](URLRequest& r) { r.setValue("a\r\nX-Injected: 1", "X-Inject"); },
       false, platform::NSURLErrorBadURL, "X-Inject"},
      {"LF in a value", [](URLRequest& r) { r.setValue("a\nX-Injected: 1", "X-Inject"); }, false,
       platform::NSURLErrorBadURL, "X-Inject"},
      {"CR in a value", [](URLRequest& r) { r.setValue("a\rb", "X-Inject"); }, false,
       platform::NSURLErrorBadURL, "X-Inject"},
      {"NUL in a value", [&](URLRequest& r) { r.setValue(nul, "X-Inject"); }, false,
       platform::NSURLErrorBadURL, "X-Inject"},
      {"CR LF in a name", [](URLRequest& r) { r.setValue("1", "X-Injected: 1\r\nX-Name"); }, false,
       platform::NSURLErrorBadURL, "X-Name"},
      {"CR LF in the method", [](URLRequest& r) { r.httpMethod = "GET / HTTP/1.1\r\nX: 1\r\n"; },
       false, platform::NSURLErrorBadURL, "method"},
      {"CR LF in a session-wide field", [](URLRequest&) {}, true, platform::NSURLErrorBadURL,
       "X-Session"},
  };
  RecordingServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::URLSessionConfiguration configuration;
    if (c.inSessionHeaders) configuration.httpAdditionalHeaders.set("X-Session", "a\r\nX-I: 1");
    auto session = URLSession::make(configuration);
    URLRequest request = requestFor(server, "/refused", "GET");
    c.change(request);
    Outcome outcome;
    run(*session, request, outcome);
    EXPECT_EQ(outcome.code(), c.code);
    EXPECT_FALSE(outcome.data);
    if (outcome.error) {
      EXPECT_NE(outcome.error->description().find(c.reason), std::string::npos)
          << outcome.error->description();
    }
    session->invalidateAndCancel();
  }
  // A request after them all is the first the peer sees.
  auto session = URLSession::make({});
  Outcome after;
  run(*session, requestFor(server, "/after", "GET"), after);
  EXPECT_EQ(after.code(), std::nullopt);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine(), "GET /after HTTP/1.1");
  session->invalidateAndCancel();
}

// A peer that reads the second request on a kept-alive connection and closes it without an
// answer: a POST or PATCH may have taken effect, so it is not sent again and the task fails as it
// would on a new connection; a GET is safe to repeat on a new connection.
TEST(URLSessionWire, ANonIdempotentRequestIsNeverSentTwice) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
    std::size_t arrivals;  // in all, the first request's included
    std::optional<std::int64_t> code;
  };
  const Case cases[] = {
      {"POST", R"({"token":"t"})", 2, platform::NSURLErrorNetworkConnectionLost},
      {"POST", std::nullopt, 2, platform::NSURLErrorNetworkConnectionLost},
      {"PATCH", "p", 2, platform::NSURLErrorNetworkConnectionLost},
      {"GET", std::nullopt, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + (c.body ? " with a body" : ""));
    RecordingServer server([](RecordingServer::Connection& connection, const RawRequest& request) {
      if (request.onConnection == 2) {
        connection.close();
      } else {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      }
    });
    auto session = URLSession::make({});
    Outcome first, second;
    run(*session, requestFor(server, "/first", c.method, c.body), first);
    EXPECT_EQ(first.code(), std::nullopt);
    run(*session, requestFor(server, "/second", c.method, c.body), second);
    EXPECT_EQ(second.code(), c.code);
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), c.arrivals);
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].onConnection, 2) << "the second request reused the connection";
    session->invalidateAndCancel();
  }
}

// A redirect is followed with the method it allows: a 303, and a 301 or 302 after a POST, turn
// into a GET without the body; a 307 or 308 repeats the request with its body.
TEST(URLSessionWire, ARedirectKeepsOrDropsTheMethodAndBodyByItsStatus) {
  struct Case {
    std::string method;
    int status;
    std::string followedBy;  // the request line's method of the second request
    std::string body;        // the second request's body
  };
  const Case cases[] = {
      {"POST", 301, "GET", ""},  {"POST", 302, "GET", ""},   {"PUT", 303, "GET", ""},
      {"HEAD", 303, "HEAD", ""}, {"POST", 307, "POST", "b"}, {"PUT", 308, "PUT", "b"},
      {"PUT", 302, "PUT", "b"},
  };
  RecordingServer server([](RecordingServer::Connection& connection, const RawRequest& request) {
    if (request.requestLine().find(" /from/") != std::string::npos) {
      const std::string status =
          request.requestLine().substr(request.requestLine().find("/from/") + 6, 3);
      connection.send("HTTP/1.1 " + status +
                      " Moved\r\nLocation: /to\r\nContent-Length: 0\r\n\r\n");
    } else {
      connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }
  });
  auto session = URLSession::make({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status));
    const std::size_t before = server.requests().size();
    Outcome outcome;
    run(*session,
        requestFor(server, "/from/" + std::to_string(c.status), c.method,
                   c.method == "HEAD" ? std::nullopt : std::optional<std::string>("b")),
        outcome);
    EXPECT_EQ(outcome.code(), std::nullopt);
    EXPECT_EQ(outcome.status(), 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests.back().requestLine(), c.followedBy + " /to HTTP/1.1");
    EXPECT_EQ(requests.back().body, c.body);
  }
  session->invalidateAndCancel();
}

// Hands a session's delegate calls to the test: the response, as it came, and the end.
class ResponseWatcher : public platform::URLSessionDataDelegate {
 public:
  explicit ResponseWatcher(std::function<void()> onResponse) : onResponse_(std::move(onResponse)) {}
  void didReceiveResponse(
      URLSession&, platform::URLSessionDataTask&, const URLResponsePtr& response,
      std::function<void(platform::URLSessionResponseDisposition)> handler) override {
    {
      std::lock_guard lock(mutex);
      events.push_back("response " +
                       std::to_string(platform::asHTTPResponse(response)
                                          ? platform::asHTTPResponse(response)->statusCode()
                                          : 0));
    }
    onResponse_();
    handler(platform::URLSessionResponseDisposition::allow);
  }
  void didReceiveData(URLSession&, platform::URLSessionDataTask&, const Data& data) override {
    std::lock_guard lock(mutex);
    events.push_back("data " + std::string(data.begin(), data.end()));
  }
  void didCompleteWithError(URLSession&, platform::URLSessionDataTask&,
                            const std::optional<Error>& error) override {
    std::lock_guard lock(mutex);
    events.push_back(error ? "error " + std::to_string(error->code) : "complete");
    done = true;
    changed.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 15s, [&] { return done; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  bool done = false;

 private:
  std::function<void()> onResponse_;
};

// The delegate hears of the response once, when its header block is complete: while the peer
// still holds the body back, also when the body never comes, and not again for the trailer
// fields after a chunked body.
TEST(URLSessionWire, TheResponseIsReportedWhenItsHeadersArrive) {
  struct Case {
    const char* name;
    std::string answer;
    std::string body;  // sent once the response was seen
    double timeout;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"body held until the response is seen",
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n",
       "body",
       10,
       {"response 200", "data body", "complete"}},
      {"no body before the time-out",
       "HTTP/1.1 503 Busy\r\nContent-Length: 4\r\n\r\n",
       "",
       0.5,
       {"response 503", "error " + std::to_string(platform::NSURLErrorTimedOut)}},
      {"chunked body with a trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n",
       "4\r\nbody\r\n0\r\nX-Sum: 1\r\n\r\n",
       10,
       {"response 200", "data body", "complete"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;  // under the server's lock
    std::atomic<bool> heldUntilSeen{false};
    RecordingServer server([&](RecordingServer::Connection& connection, const RawRequest&) {
      connection.send(c.answer);
      heldUntilSeen = connection.waitUntil([&] { return seen; }, 5s);
      if (!c.body.empty()) connection.send(c.body);
      connection.pause(10s);
    });
    auto watcher = std::make_shared<ResponseWatcher>([&] { server.notify([&] { seen = true; }); });
    auto session = URLSession::make({}, watcher);
    URLRequest request = requestFor(server, "/held", "GET");
    request.timeoutInterval = c.timeout;
    session->dataTask(request)->resume();
    ASSERT_TRUE(watcher->wait());
    EXPECT_TRUE(heldUntilSeen) << "the response was reported only with the body or the end";
    std::lock_guard lock(watcher->mutex);
    EXPECT_EQ(watcher->events, c.events);
    session->invalidateAndCancel();
  }
}

// A task fails with NSURLErrorTimedOut once nothing arrived for the interval it asked for: not
// before it, and not rounded up to a coarser step. Data arriving more often keeps it alive.
TEST(URLSessionWire, ATimeOutIsTheIdleIntervalAsked) {
  RecordingServer server([](RecordingServer::Connection& connection, const RawRequest& request) {
    const std::string line = request.requestLine();
    if (line.find("/headers-then-silence") != std::string::npos) {
      connection.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    } else if (line.find("/trickle") != std::string::npos) {
      connection.send("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n");
      for (int i = 0; i < 16 && connection.pause(100ms); ++i) connection.send("t");
    }
    connection.pause(30s);
  });
  struct Case {
    const char* name;
    std::string path;
    double timeout;
    std::optional<std::int64_t> code;
    int status;  // of the response the completion gets
  };
  const Case cases[] = {
      {"0.3 s, no answer", "/silence", 0.3, platform::NSURLErrorTimedOut, 0},
      {"1.9 s, no answer", "/silence", 1.9, platform::NSURLErrorTimedOut, 0},
      {"2.5 s, no answer", "/silence", 2.5, platform::NSURLErrorTimedOut, 0},
      {"0.7 s after the headers", "/headers-then-silence", 0.7, platform::NSURLErrorTimedOut, 200},
      {"0.8 s, a byte every 0.1 s for 1.6 s", "/trickle", 0.8, std::nullopt, 200},
  };
  auto session = URLSession::make({});
  std::vector<std::unique_ptr<Outcome>> outcomes;
  std::vector<SteadyClock::time_point> starts;
  for (const auto& c : cases) {
    URLRequest request = requestFor(server, c.path, "GET");
    request.timeoutInterval = c.timeout;
    outcomes.push_back(std::make_unique<Outcome>());
    starts.push_back(SteadyClock::now());
    session->dataTask(request, outcomes.back()->handler())->resume();
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Outcome& outcome = *outcomes[i];
    ASSERT_TRUE(outcome.wait());
    std::lock_guard lock(outcome.mutex);
    EXPECT_EQ(outcome.code(), c.code);
    EXPECT_EQ(outcome.status(), c.status);
    if (!c.code) continue;
    const double elapsed = std::chrono::duration<double>(outcome.at - starts[i]).count();
    EXPECT_GE(elapsed, c.timeout);
    // Generous for a loaded machine, yet far below the next whole second.
    EXPECT_LT(elapsed, c.timeout + 0.6);
  }
  session->invalidateAndCancel();
}

// The proxy variables as libcurl reads them, read when the session is made: a request goes
// through the proxy named for its scheme unless no_proxy names its host, a variable set to
// nothing means no proxy, and the metrics say which way it went.
TEST(URLSessionWire, TheEnvironmentsProxiesAreReadWhenTheSessionIsMade) {
  RecordingServer origin, proxy;
  const std::string proxyURL = proxy.url();
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> variables;
    std::string url;           // fetched by the session
    bool throughProxy;         // the request reached the proxy, in absolute form
    bool setAfterSessionMade;  // the variables change only once the session exists
  };
  const std::string unresolvable = "http://proxied.invalid/p";
  const Case cases[] = {
      {"http_proxy", {{"http_proxy", proxyURL}}, unresolvable, true, false},
      {"ALL_PROXY when no other is set", {{"ALL_PROXY", proxyURL}}, unresolvable, true, false},
      {"HTTP_PROXY is never read", {{"HTTP_PROXY", proxyURL}}, origin.url("/p"), false, false},
      {"http_proxy set to nothing stops the search",
       {{"http_proxy", ""}, {"all_proxy", proxyURL}},
       origin.url("/p"),
       false,
       false},
      {"no_proxy names the host",
       {{"http_proxy", proxyURL}, {"no_proxy", "example.com, 127.0.0.1"}},
       origin.url("/p"),
       false,
       false},
      {"NO_PROXY is everything",
       {{"http_proxy", proxyURL}, {"NO_PROXY", "*"}},
       origin.url("/p"),
       false,
       false},
      {"set after the session was made", {{"http_proxy", proxyURL}}, origin.url("/p"), false, true},
  };
  const char* const kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : kNames) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  struct MetricsKeeper : platform::URLSessionDataDelegate {
    std::shared_ptr<const platform::URLSessionTaskMetrics> metrics;
    void didFinishCollectingMetrics(
        URLSession&, platform::URLSessionDataTask&,
        const std::shared_ptr<const platform::URLSessionTaskMetrics>& collected) override {
      metrics = collected;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : kNames) ::unsetenv(name);
    auto apply = [&] {
      for (const auto& [name, value] : c.variables) ::setenv(name, value.c_str(), 1);
    };
    if (!c.setAfterSessionMade) apply();
    auto delegate = std::make_shared<MetricsKeeper>();
    auto session = URLSession::make({}, delegate);
    if (c.setAfterSessionMade) apply();
    const std::size_t proxied = proxy.requests().size(), direct = origin.requests().size();
    Outcome outcome;
    run(*session, URLRequest(*URL::string(c.url)), outcome);
    session->invalidateAndCancel();
    std::lock_guard lock(outcome.mutex);
    EXPECT_EQ(outcome.status(), 200);
    if (c.throughProxy) {
      ASSERT_EQ(proxy.requests().size(), proxied + 1);
      EXPECT_EQ(proxy.requests().back().requestLine(), "GET " + c.url + " HTTP/1.1");
    } else {
      EXPECT_EQ(proxy.requests().size(), proxied);
      ASSERT_EQ(origin.requests().size(), direct + 1);
      EXPECT_EQ(origin.requests().back().requestLine(), "GET /p HTTP/1.1");
    }
    ASSERT_TRUE(delegate->metrics);
    ASSERT_EQ(delegate->metrics->transactionMetrics.size(), 1u);
    EXPECT_EQ(delegate->metrics->transactionMetrics[0]->isProxyConnection, c.throughProxy);
  }
  for (const auto& [name, value] : saved) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

}  // namespace
