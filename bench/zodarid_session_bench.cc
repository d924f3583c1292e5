// Base kit HTTP session against raw libcurl, side by side on one loopback server:
//   - requests over keep-alive: microseconds per request through zodarid::Session (64 and 4 in
//     flight, and 1 at a time) vs. a bare libcurl multi loop doing the same GETs;
//   - the same GETs, 64 in flight, through the platform's URLSession alone, each completion
//     sending the next request on the session's own thread: what is left of the gap when no
//     request or result crosses between threads;
//   - building a request through the adapter chain vs. building the same platform request by hand.
// Appends result rows (name, ours, anchor, unit, target ratio, anchor) to --results FILE, and
// prints them.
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

// Seconds for `total` GETs of `url` with `concurrency` in flight on one multi handle (at most 6
// connections to the host, as the session's default), each easy handle reused.
double rawLibcurl(const std::string& url, int total, int concurrency) {
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  std::vector<CURL*> easies(concurrency);
  std::vector<std::string> bodies(concurrency);
  for (int i = 0; i < concurrency; ++i) {
    easies[i] = curl_easy_init();
    curl_easy_setopt(easies[i], CURLOPT_URL, url.c_str());
    curl_easy_setopt(easies[i], CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easies[i], CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(easies[i], CURLOPT_WRITEDATA, &bodies[i]);
    curl_easy_setopt(easies[i], CURLOPT_PRIVATE, &bodies[i]);
    // The same request the session sends: encodings offered and a User-Agent.
    curl_easy_setopt(easies[i], CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easies[i], CURLOPT_USERAGENT, zodarid::defaultUserAgent().c_str());
  }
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
  // 64 in flight keeps every connection busy (the session's 6 per host, the same limit for raw);
  // 4 and 1 in flight show the latency of the hand-offs between the caller's queue and the
  // session's worker thread.
  for (int concurrency : {64, 4, 1}) {
    // Warm both sides up, then alternate runs and compare the medians.
    rawLibcurl(url, 200, concurrency);
    throughSession(session, request, 200, concurrency);
    std::vector<double> raw, ours;
    // Nine alternating runs: this machine's loopback timings vary by a third from run to run.
    for (int run = 0; run < 9; ++run) {
      raw.push_back(rawLibcurl(url, requests, concurrency));
      ours.push_back(throughSession(session, request, requests, concurrency));
    }
    const double rawSeconds = median(raw), ourSeconds = median(ours);
    const double ourMicros = ourSeconds * 1e6 / requests, rawMicros = rawSeconds * 1e6 / requests;
    // Many in flight is about throughput (at least 0.9 of libcurl's); one at a time about the time
    // the session adds to each request (at most 15 us).
    const double target = concurrency == 1 ? (rawMicros + 15) / rawMicros : 1.11;
    std::snprintf(row, sizeof row,
                  "session GET, %d in flight (%.0f vs %.0f req/s%s)\t%.2f\t%.2f\tus\t%.2f\t"
                  "raw libcurl multi, same requests\n",
                  concurrency, requests / ourSeconds, requests / rawSeconds,
                  concurrency == 1 ? "; target: 15 us added" : "", ourMicros, rawMicros, target);
    rows.push_back(row);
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
    const double rawSeconds = median(raw), ourSeconds = median(ours);
    std::snprintf(row, sizeof row,
                  "platform URLSession alone, 64 in flight, completions send the next "
                  "(%.0f vs %.0f req/s)\t%.2f\t%.2f\tus\t1.11\traw libcurl multi, same requests\n",
                  requests / ourSeconds, requests / rawSeconds, ourSeconds * 1e6 / requests,
                  rawSeconds * 1e6 / requests);
    rows.push_back(row);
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
