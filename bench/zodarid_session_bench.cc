// Base kit HTTP session against libcurl, side by side on one loopback server:
//   - requests over keep-alive: microseconds per request through zodarid::Session (64 and 1 in
//     flight; each completion, on a serial queue, sends the next request) vs. the least hand-off
//     its threading allows: raw libcurl multi on a thread of its own that hands each completion
//     to a serial queue, where the next request is made and handed back;
//   - the same requests vs. a bare libcurl multi loop (64, 4 and 1 in flight), with no target:
//     what the threading contract itself costs;
//   - the same GETs, 64 in flight, through the platform's URLSession alone, each completion
//     sending the next request on the session's own thread;
//   - building a request through the adapter chain vs. building the same platform request by hand.
// Appends result rows (name, ours, anchor, unit, target ratio or "-" for none, anchor, ours'
// spread, anchor's spread) to --results FILE, and prints them.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvantaZodaRid/session.h"
#include "adapted_request.h"
#include "platform/foundation/json.h"
#include "platform/testing/loopback_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One easy handle per body in `bodies`, each a GET of `url` that appends the response body to
// its own string (also its private pointer): the same request the session sends, encodings
// offered and a User-Agent.
std::vector<CURL*> makeEasies(const std::string& url, std::vector<std::string>& bodies) {
  std::vector<CURL*> easies(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    easies[i] = curl_easy_init();
    curl_easy_setopt(easies[i], CURLOPT_URL, url.c_str());
    curl_easy_setopt(easies[i], CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easies[i], CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(easies[i], CURLOPT_WRITEDATA, &bodies[i]);
    curl_easy_setopt(easies[i], CURLOPT_PRIVATE, &bodies[i]);
    curl_easy_setopt(easies[i], CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easies[i], CURLOPT_USERAGENT, zodarid::defaultUserAgent().c_str());
  }
  return easies;
}

// Seconds for `total` GETs of `url` with `concurrency` in flight on one multi handle (at most 6
// connections to the host, as the session's default), each easy handle reused.
double rawLibcurl(const std::string& url, int total, int concurrency) {
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  std::vector<std::string> bodies(concurrency);
  const std::vector<CURL*> easies = makeEasies(url, bodies);
  const auto start = Clock::now();
  int started = 0, finished = 0;
  for (int i = 0; i < concurrency && started < total; ++i, ++started) {
    curl_multi_add_handle(multi, easies[i]);
  }
  while (finished < total) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      if (message->data.result != CURLE_OK || status != 200)
        std::fprintf(stderr, "raw request failed\n");
      ++finished;
      curl_multi_remove_handle(multi, easy);
      std::string* body = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &body);
      body->clear();
      if (started < total) {
        ++started;
        curl_multi_add_handle(multi, easy);
      }
    }
    if (finished < total) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  const double seconds = secondsSince(start);
  for (CURL* easy : easies) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  return seconds;
}

// Seconds for `total` GETs of `url` with `concurrency` in flight on raw libcurl multi driven by a
// thread of its own, where each completion (status and body) is handed to a serial queue and the
// next request is made there, handed back to the libcurl thread: the hand-offs the session's
// contract makes (completions off the transfer thread, requests sent from the caller's queue),
// with nothing else.
double handOffAnchor(const std::string& url, int total, int concurrency) {
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  std::vector<std::string> bodies(concurrency);
  const std::vector<CURL*> easies = makeEasies(url, bodies);
  auto queue = platform::DispatchQueue::makeSerial("bench.anchor");
  std::mutex mutex;  // guards toAdd and allDone
  std::condition_variable done;
  std::vector<CURL*> toAdd;
  bool allDone = false;
  std::atomic<bool> stop{false};
  int started = 0, finished = 0;  // on the serial queue only

  const auto start = Clock::now();
  std::thread loop([&] {
    std::vector<CURL*> adding;
    while (!stop.load()) {
      {
        std::lock_guard lock(mutex);
        adding.swap(toAdd);
      }
      for (CURL* easy : adding) curl_multi_add_handle(multi, easy);
      adding.clear();
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        const bool ok = message->data.result == CURLE_OK && status == 200;
        curl_multi_remove_handle(multi, easy);
        std::string* body = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &body);
        queue->async([&, easy, ok, received = std::move(*body)] {
          if (!ok || received.empty()) std::fprintf(stderr, "anchor request failed\n");
          ++finished;
          if (started < total) {
            ++started;
            {
              std::lock_guard lock(mutex);
              toAdd.push_back(easy);
            }
            curl_multi_wakeup(multi);
          } else if (finished == total) {
            std::lock_guard lock(mutex);
            allDone = true;
            done.notify_all();
          }
        });
        body->clear();
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  });
  queue->sync([&] {
    std::lock_guard lock(mutex);
    for (int i = 0; i < concurrency && started < total; ++i, ++started) toAdd.push_back(easies[i]);
  });
  curl_multi_wakeup(multi);
  {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return allDone; });
  }
  const double seconds = secondsSince(start);
  stop = true;
  curl_multi_wakeup(multi);
  loop.join();
  queue->sync([] {});
  for (CURL* easy : easies) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  return seconds;
}

// Seconds for `total` GETs through the session with `concurrency` in flight; each completion (on
// a serial queue) sends the next request.
double throughSession(zodarid::Session& session, const zodarid::RequestProvider& request, int total,
                      int concurrency) {
  auto queue = platform::DispatchQueue::makeSerial("bench.session");
  std::mutex mutex;
  std::condition_variable done;
  int started = 0, finished = 0;  // touched only on the serial queue, then under the mutex
  bool allDone = false;
  std::function<void()> sendOne;
  sendOne = [&] {
    session.send(request, *queue, nullptr, [&](zodarid::TaskResponse record) {
      if (record.error()) std::fprintf(stderr, "session request failed\n");
      ++finished;
      if (started < total) {
        ++started;
        sendOne();
      } else if (finished == total) {
        std::lock_guard lock(mutex);
        allDone = true;
        done.notify_all();
      }
    });
  };
  const auto start = Clock::now();
  queue->sync([&] {
    for (int i = 0; i < concurrency && started < total; ++i, ++started) sendOne();
  });
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return allDone; });
  return secondsSince(start);
}

// Seconds for `total` GETs through the platform session alone with `concurrency` in flight; each
// completion (on the session's thread) sends the next request.
double throughPlatformSession(platform::URLSession& session, const platform::URL& url, int total,
                              int concurrency) {
  std::mutex mutex;
  std::condition_variable done;
  std::atomic<int> started = 0, finished = 0;
  bool allDone = false;
  std::function<void()> sendOne;
  sendOne = [&] {
    session
        .dataTask(url,
                  [&](std::optional<platform::Data>, platform::URLResponsePtr response,
                      std::optional<platform::Error> error) {
                    if (error || !response) std::fprintf(stderr, "platform request failed\n");
                    if (++finished == total) {
                      std::lock_guard lock(mutex);
                      allDone = true;
                      done.notify_all();
                    } else if (started++ < total) {
                      sendOne();
                    }
                  })
        ->resume();
  };
  const auto start = Clock::now();
  for (int i = 0; i < concurrency && started < total; ++i, ++started) sendOne();
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return allDone; });
  return secondsSince(start);
}

zodarid::RequestProvider sampleRequest() {
  auto request = zodarid::RequestProvider::post(
      *platform::URL::string("https://api.example.com/v2"), "users/list");
  request.setQueryParameters(platform::Dictionary{
      {"page", 2}, {"filter", "active users"}, {"tags", platform::Array{"a", "b"}}});
  request.setBodyEncoding(zodarid::BodyEncoding::json);
  request.setBodyParameters(platform::Dictionary{{"id", 42}, {"name", "Ann"}, {"ok", true}});
  request.setHeaders(zodarid::HTTPHeaderFields{{"X-Token", "abc"}, {"Accept", "application/json"}});
  return request;
}

// The same platform request, built directly.
platform::URLRequest handBuilt(const std::string& userAgent) {
  platform::URLRequest request(
      *platform::URL::string("https://api.example.com/v2/users/"
                             "list?filter=active%20users&page=2&tags%5B%5D=a&tags%5B%5D=b"),
      platform::URLRequestCachePolicy::reloadIgnoringLocalCacheData, 15);
  request.httpMethod = "POST";
  const auto body = platform::JSONSerialization::data(
      platform::Value(platform::Dictionary{{"id", 42}, {"name", "Ann"}, {"ok", true}}));
  request.httpBody = platform::Data(body->begin(), body->end());
  request.setValue("application/json", "Content-Type");
  request.setValue(userAgent, "User-Agent");
  request.setValue("application/json", "Accept");
  request.setValue("abc", "X-Token");
  return request;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The interquartile range of `values`.
double spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() * 3 / 4] - values[values.size() / 4];
}

// Microseconds per request of each run.
std::vector<double> perRequest(const std::vector<double>& seconds, int requests) {
  std::vector<double> micros;
  for (double s : seconds) micros.push_back(s * 1e6 / requests);
  return micros;
}

template <typename F>
double nanosecondsPerCall(int iterations, F&& call) {
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) call();
  return secondsSince(start) * 1e9 / iterations;
}

}  // namespace

int main(int argc, char** argv) {
  std::string resultsPath;
  int requests = 4000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--results") == 0) resultsPath = argv[i + 1];
    if (std::strcmp(argv[i], "--requests") == 0) requests = std::max(100, std::atoi(argv[i + 1]));
  }

  platform::testing::LoopbackServer server;
  server.server().set_keep_alive_max_count(1 << 30);
  server.server().set_tcp_nodelay(true);  // no Nagle stall between headers and body
  // A thread per keep-alive connection, with room for both sides' idle connections.
  server.server().new_task_queue = [] { return new httplib::ThreadPool(64); };
  const std::string body(256, 'x');
  server.server().Get("/r", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");  // a type the server does not compress
  });
  if (!server.start()) {
    std::fprintf(stderr, "zodarid_session_bench: cannot start the loopback server\n");
    return 1;
  }
  const std::string url = server.url("/r");
  zodarid::Session session(platform::URLSessionConfiguration::defaultConfiguration());
  const auto request = zodarid::RequestProvider::get(*platform::URL::string(server.url()), "r");

  std::vector<std::string> rows;
  char row[512];
  auto addRow = [&](const std::string& name, const std::vector<double>& ours,
                    const std::vector<double>& anchor, const char* target,
                    const std::string& anchorName) {
    std::snprintf(row, sizeof row, "%s\t%.2f\t%.2f\tus\t%s\t%s\t%.2f\t%.2f\n", name.c_str(),
                  median(ours), median(anchor), target, anchorName.c_str(), spread(ours),
                  spread(anchor));
    rows.push_back(row);
  };
  // 64 in flight keeps every connection busy (the session's 6 per host, the same limit for the
  // others); 4 and 1 in flight show the latency of the hand-offs between the caller's queue and
  // the session's worker thread.
  for (int concurrency : {64, 4, 1}) {
    // Warm all three up, then alternate runs and compare the medians.
    rawLibcurl(url, 200, concurrency);
    handOffAnchor(url, 200, concurrency);
    throughSession(session, request, 200, concurrency);
    std::vector<double> raw, anchor, ours;
    // Nine alternating runs: this machine's loopback timings vary by a third from run to run.
    for (int run = 0; run < 9; ++run) {
      raw.push_back(rawLibcurl(url, requests, concurrency));
      if (concurrency != 4) anchor.push_back(handOffAnchor(url, requests, concurrency));
      ours.push_back(throughSession(session, request, requests, concurrency));
    }
    const auto ourMicros = perRequest(ours, requests);
    const std::string inFlight = std::to_string(concurrency) + " in flight";
    if (concurrency != 4) {
      // The contract's hand-offs are the anchor: at most 11% more time per request with many in
      // flight, 20% with one at a time.
      addRow("session GET, " + inFlight + ", vs hand-off anchor", ourMicros,
             perRequest(anchor, requests), concurrency == 1 ? "1.20" : "1.11",
             "raw libcurl multi, each completion handed to a serial queue that makes the next");
    }
    addRow("session GET, " + inFlight + ", vs raw libcurl (reference)", ourMicros,
           perRequest(raw, requests), "-", "raw libcurl multi, same requests, no hand-off");
  }

  {
    // Alone: no hand-off between the caller's queue and the session's thread.
    auto platformSession =
        platform::URLSession::make(platform::URLSessionConfiguration::defaultConfiguration());
    const auto plainURL = *platform::URL::string(url);
    rawLibcurl(url, 200, 64);
    throughPlatformSession(*platformSession, plainURL, 200, 64);
    std::vector<double> raw, ours;
    for (int run = 0; run < 9; ++run) {
      raw.push_back(rawLibcurl(url, requests, 64));
      ours.push_back(throughPlatformSession(*platformSession, plainURL, requests, 64));
    }
    platformSession->invalidateAndCancel();
    addRow("platform URLSession alone, 64 in flight, completions send the next",
           perRequest(ours, requests), perRequest(raw, requests), "1.11",
           "raw libcurl multi, same requests");
  }

  const auto sample = sampleRequest();
  const std::string& userAgent = zodarid::defaultUserAgent();
  constexpr int kBuilds = 50000;
  std::size_t sink = 0;
  std::vector<double> chainRuns, directRuns;
  for (int run = 0; run < 5; ++run) {
    chainRuns.push_back(nanosecondsPerCall(kBuilds, [&] {
      sink += zodarid::AdaptedRequest(sample).makeURLRequest().value().url.absoluteString().size();
    }));
    directRuns.push_back(nanosecondsPerCall(
        kBuilds, [&] { sink += handBuilt(userAgent).url.absoluteString().size(); }));
  }
  const double chain = median(chainRuns), direct = median(directRuns);
  if (sink == 0) std::fprintf(stderr, "nothing was built\n");
  std::snprintf(row, sizeof row,
                "request build through the adapter chain\t%.0f\t%.0f\tns\t2.00\t"
                "the same platform request built by hand\n",
                chain, direct);
  rows.push_back(row);

  for (const auto& line : rows) std::fputs(line.c_str(), stdout);
  if (!resultsPath.empty()) {
    std::ofstream results(resultsPath, std::ios::app);
    for (const auto& line : rows) results << line;
  }
  return 0;
}
