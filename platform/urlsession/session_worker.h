// Internal to the URL-loading library: the state of one running transfer, and the worker thread
// of a URL session that drives its transfers with libcurl.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/environment.h"
#include "platform/urlsession/curl_support.h"
#include "platform/urlsession/proxy_environment.h"
#include "platform/urlsession/response_reader.h"
#include "platform/urlsession/transaction_metrics.h"
#include "platform/urlsession/url_session.h"

namespace platform {

// Seconds since 1970 on the platform clock.
inline double wallNow() { return Clock::now(); }
// Seconds on a clock that only moves forward, for the phases of one transaction.
inline double monotonicNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Why `request` cannot go out exactly as built, with the session's `additional` header fields:
// a GET or HEAD with a body (it is never sent as another method), or a CR, LF or NUL in the
// method or in a header field's name or value (which would end its line and start another). The
// error says which; nothing when the request can go out.
std::optional<Error> refusalOf(const URLRequest& request, const HTTPHeaders& additional);

// The idle interval of a transfer from the request's and the session's time-outs: the shorter of
// the two, where one that is not a positive number sets no limit (infinity when neither does).
double idleIntervalOf(double requestInterval, double sessionInterval);

// Whether a request with `method` may be sent again on a new connection when the one it went out
// on closed before any answer (GET, HEAD, OPTIONS, TRACE, PUT and DELETE); any other method may
// already have taken effect.
bool isIdempotent(std::string_view method);

// The delegate's answer to a response, which may come from any thread.
enum class Disposition { undecided, allow, cancel };

// One resumed task's transfer: its easy handle, the request as it goes out (a redirect changes the
// URL and maybe the method), the response being read and the timings. Worker thread only.
struct URLSessionDataTask::Transfer {
  curl::Easy easy;
  curl::HeaderList headerList;
  URL currentURL;
  std::string method;
  bool sendsBody = false;

  // The response being read, and the body kept of it.
  ResponseReader response;
  bool responseDelivered = false;
  std::shared_ptr<std::atomic<Disposition>> disposition;
  bool paused = false;
  bool awaitingDispositionToFinish = false;

  // Why a callback stopped the transfer (a limit, a file that cannot be written, an exception).
  std::optional<Error> failure;
  // libcurl's own account of a failed transfer.
  char errorText[CURL_ERROR_SIZE] = {};
  URLSessionTaskMetrics metrics;

  // The idle time-out: seconds the transfer may go without sending or receiving anything
  // (infinity: no limit), and when it last did, on the monotonic clock.
  double idleInterval = 0;
  double lastActivity = 0;
  // Something was sent or received just now.
  void markActivity() { lastActivity = monotonicNow(); }
  // When the transfer times out unless something is sent or received before.
  double idleDeadline() const { return lastActivity + idleInterval; }

  // The request body as it is handed to libcurl.
  std::size_t uploadOffset = 0;
  // How often libcurl was about to send the current request: more than once when it retries on
  // a new connection.
  int sendings = 0;
  // The running transaction: when it started (wall clock, and on the monotonic clock that
  // measures its phases), when its body went out and when the response's first byte came.
  TransactionTimes times;
  double monotonicStart = 0;

  Transfer(URL url, std::unique_ptr<DownloadFile> file)
      : currentURL(std::move(url)), response(std::move(file)) {}
};

// The worker of one session: its thread drives every transfer of the session through one libcurl
// multi handle and makes every delegate and completion call. post() and wake() are safe from any
// thread; everything else runs on the worker thread.
struct URLSession::Worker {
  // Without a multi handle (libcurl out of memory) the worker runs no transfer: every task ends
  // with an error.
  explicit Worker(URLSession& owner)
      : session(owner), proxies(ProxyEnvironment::read()), multi(curl::makeMulti()) {
    if (!multi) return;
    curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS,
                      static_cast<long>(owner.configuration_.httpMaximumConnectionsPerHost));
  }
  // Wakes the worker where it waits: on the command condition while no transfer runs (a futex,
  // a few microseconds), or in libcurl's poll while transfers run (a pipe, tens of microseconds).
  void wake() {
    commandPosted.notify_one();
    if (multi && waiting.load() == Wait::sockets) curl_multi_wakeup(multi.get());
  }

  void post(std::function<void()> command) {
    bool first;
    {
      std::lock_guard lock(mutex);
      // A worker that has stopped runs nothing more (tasks resumed afterwards never run). The
      // command is not kept either: it holds its task, which holds this session.
      if (exited) return;
      first = commands.empty();
      commands.push_back(std::move(command));
      posted.store(true, std::memory_order_release);
    }
    // Only a waiting worker needs waking, and only once for the commands that pile up meanwhile:
    // a busy one takes them all before it waits again.
    if (first && waiting.load() != Wait::none) wake();
  }

  void run();
  void start(const std::shared_ptr<URLSessionDataTask>& task);
  // Sets the transfer's easy handle up for its current URL and method; false (with the failure
  // set) when libcurl cannot take it.
  bool configure(URLSessionDataTask& task);
  void handleDone(CURL* easy, CURLcode result);
  void recordTransaction(URLSessionDataTask& task);
  void deliverResponse(URLSessionDataTask& task);
  void finish(const std::shared_ptr<URLSessionDataTask>& task, std::optional<Error> error);
  void cancel(const std::shared_ptr<URLSessionDataTask>& task);
  void resolveDisposition(const std::shared_ptr<URLSessionDataTask>& task);

  static size_t onHeader(char* buffer, size_t size, size_t count, void* user);
  static size_t onBody(char* buffer, size_t size, size_t count, void* user);
  static size_t onUpload(char* buffer, size_t size, size_t count, void* user);
  static int onSeek(void* user, curl_off_t offset, int origin);
  static int onPrerequest(void* user, char* remoteAddress, char* localAddress, int remotePort,
                          int localPort);
  size_t header(URLSessionDataTask& task, std::string_view line);
  size_t body(URLSessionDataTask& task, const char* buffer, size_t length);
  // Ends every transfer that went idle for its interval with NSURLErrorTimedOut, once the earliest
  // deadline has come, and sets the next one.
  void expireIdleTransfers();
  // Makes sure the idle check runs by `deadline`.
  void watchIdleDeadline(double deadline) { nextIdleCheck = std::min(nextIdleCheck, deadline); }
  // How long libcurl's poll may wait before the next idle check is due, in milliseconds.
  int pollTimeout() const;
  // Follows the redirect the finished transaction answered with.
  void redirect(const std::shared_ptr<URLSessionDataTask>& task);
  // Ends the transfer with the request's body length limit passed.
  void failOverLimit(URLSessionDataTask& task);

  URLSession& session;
  const ProxyEnvironment proxies;  // as the environment named them when the session was made
  curl::Multi multi;
  std::thread thread;
  std::atomic<std::thread::id> threadId;
  std::mutex mutex;                       // guards commands, stopping, finishing and exited
  std::condition_variable commandPosted;  // wakes a worker that waits for commands
  std::vector<std::function<void()>> commands;
  std::atomic<bool> posted{false};  // commands are waiting (read without the mutex)
  // How long an idle worker looks for the next command before it sleeps on the condition.
  static constexpr std::chrono::microseconds kSpinBeforeSleep{50};
  bool stopping = false;   // invalidated with cancellation
  bool finishing = false;  // invalidated once the running tasks end
  bool exited = false;     // the worker has taken its last command
  // Where the worker is (about to be) waiting: for commands (no transfer running) or for its
  // transfers' sockets in curl_multi_poll.
  enum class Wait { none, commands, sockets };
  std::atomic<Wait> waiting{Wait::none};
  bool deliveringResponse = false;        // worker thread only: inside didReceiveResponse
  std::shared_ptr<URLSession> keepAlive;  // the session lives until invalidated
  std::unordered_map<CURL*, std::shared_ptr<URLSessionDataTask>> active;
  // No transfer times out before this (monotonic seconds): the earliest idle deadline at the last
  // check, or a new transfer's.
  double nextIdleCheck = std::numeric_limits<double>::infinity();
  // Finished easy handles kept for the next tasks (each is reset before use), so a busy session
  // does not allocate and free a transfer's buffers for every request.
  std::vector<curl::Easy> idleHandles;
  static constexpr std::size_t kMaximumIdleHandles = 16;
};

}  // namespace platform
