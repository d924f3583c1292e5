#include "platform/urlsession/url_session.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/environment.h"

namespace platform {

namespace {

// libcurl (and through it OpenSSL) is set up when the first session is made, not when the library
// loads: programs that never fetch anything (the widgets) do not pay for it. libcurl's global set-up
// is thread-safe in the version we build against, and it runs before the session's worker exists.
void setUpCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

constexpr int kMaximumRedirects = 16;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

Error errorForCurlCode(CURLcode code, const std::string& url) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Error::urlError(NSURLErrorUnsupportedURL, url);
    case CURLE_URL_MALFORMAT:
      return Error::urlError(NSURLErrorBadURL, url);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Error::urlError(NSURLErrorCannotFindHost, url);
    case CURLE_COULDNT_CONNECT:
      return Error::urlError(NSURLErrorCannotConnectToHost, url);
    case CURLE_OPERATION_TIMEDOUT:
      return Error::urlError(NSURLErrorTimedOut, url);
    case CURLE_TOO_MANY_REDIRECTS:
      return Error::urlError(NSURLErrorHTTPTooManyRedirects, url);
    case CURLE_BAD_CONTENT_ENCODING:
      return Error::urlError(NSURLErrorCannotDecodeContentData, url);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return Error::urlError(NSURLErrorSecureConnectionFailed, url);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return Error::urlError(NSURLErrorNetworkConnectionLost, url);
    case CURLE_WEIRD_SERVER_REPLY:
      return Error::urlError(NSURLErrorBadServerResponse, url);
    default:
      return Error::urlError(NSURLErrorUnknown, url);
  }
}

// Whether libcurl sends `url` through a proxy from the environment (it honours these variables).
bool usesEnvironmentProxy(const URL& url) {
  auto variable = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  std::string proxy = variable(url.scheme() == "https" ? "https_proxy" : "http_proxy");
  if (proxy.empty() && url.scheme() == "https") proxy = variable("HTTPS_PROXY");
  if (proxy.empty()) proxy = variable("all_proxy");
  if (proxy.empty()) proxy = variable("ALL_PROXY");
  if (proxy.empty()) return false;
  std::string noProxy = variable("no_proxy");
  if (noProxy.empty()) noProxy = variable("NO_PROXY");
  std::string_view rest = noProxy;
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string_view entry = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (entry == "*") return false;
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    const std::string& host = url.host();
    if (!entry.empty() && host.size() >= entry.size() &&
        equalsIgnoringCase(std::string_view(host).substr(host.size() - entry.size()), entry) &&
        (host.size() == entry.size() || host[host.size() - entry.size() - 1] == '.')) {
      return false;
    }
  }
  return true;
}

double wallNow() { return Clock::now(); }

}  // namespace

// ---- headers and responses ----

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
  for (const auto& [field, value] : fields_) {
    if (equalsIgnoringCase(field, name)) return value;
  }
  return std::nullopt;
}

void HTTPHeaders::set(std::string_view name, std::string_view value) {
  for (auto& [field, existing] : fields_) {
    if (equalsIgnoringCase(field, name)) {
      existing = std::string(value);
      return;
    }
  }
  fields_.emplace_back(std::string(name), std::string(value));
}

HTTPURLResponse::HTTPURLResponse(URL url, int statusCode, HTTPHeaders headers)
    : URLResponse(std::move(url),
                  [&] {
                    std::string type = headers.value("Content-Type").value_or("");
                    type = std::string(trim(type.substr(0, type.find(';'))));
                    std::transform(type.begin(), type.end(), type.begin(),
                                   [](unsigned char c) { return std::tolower(c); });
                    return type;
                  }(),
                  [&] {
                    auto length = headers.value("Content-Length");
                    char* end = nullptr;
                    long long n = length ? std::strtoll(length->c_str(), &end, 10) : -1;
                    return length && end && *end == '\0' ? n : -1;
                  }()),
      statusCode_(statusCode),
      headers_(std::move(headers)) {}

// ---- default delegate behaviour ----

void URLSessionDataDelegate::didReceiveResponse(
    URLSession&, URLSessionDataTask&, const URLResponsePtr&,
    std::function<void(URLSessionResponseDisposition)> completionHandler) {
  completionHandler(URLSessionResponseDisposition::allow);
}
void URLSessionDataDelegate::didReceiveData(URLSession&, URLSessionDataTask&, const Data&) {}
void URLSessionDataDelegate::didFinishCollectingMetrics(
    URLSession&, URLSessionDataTask&, const std::shared_ptr<const URLSessionTaskMetrics>&) {}
void URLSessionDataDelegate::didCompleteWithError(URLSession&, URLSessionDataTask&,
                                                  const std::optional<Error>&) {}

// ---- per-task transfer state (worker thread only) ----

enum class Disposition { undecided, allow, cancel };

struct URLSessionDataTask::Transfer {
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  URL currentURL;
  std::string method;
  bool sendsBody = false;

  // The response being read.
  int status = 0;
  HTTPHeaders headers;
  bool headersComplete = false;
  bool isRedirect = false;
  bool responseDelivered = false;
  std::shared_ptr<std::atomic<Disposition>> disposition;
  bool paused = false;
  bool awaitingDispositionToFinish = false;

  Data body;
  URLSessionTaskMetrics metrics;
  double requestStart = 0;

  explicit Transfer(URL url) : currentURL(std::move(url)) {}
  ~Transfer() {
    if (headerList) curl_slist_free_all(headerList);
    if (easy) curl_easy_cleanup(easy);
  }
};

// ---- the session's worker ----

struct URLSession::Worker {
  explicit Worker(URLSession& owner) : session(owner), multi(curl_multi_init()) {
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                      static_cast<long>(owner.configuration_.httpMaximumConnectionsPerHost));
  }
  ~Worker() {
    for (CURL* easy : idleHandles) curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
  }

  void post(std::function<void()> command) {
    bool first;
    {
      std::lock_guard lock(mutex);
      first = commands.empty();
      commands.push_back(std::move(command));
    }
    // Only a waiting worker needs waking, and only once for the commands that pile up meanwhile:
    // a busy one takes them all before it waits again.
    if (first && polling.load()) curl_multi_wakeup(multi);
  }

  void run();
  void start(const std::shared_ptr<URLSessionDataTask>& task);
  void configure(URLSessionDataTask& task);
  void handleDone(CURL* easy, CURLcode result);
  void recordTransaction(URLSessionDataTask& task);
  void deliverResponse(URLSessionDataTask& task);
  void finish(const std::shared_ptr<URLSessionDataTask>& task, std::optional<Error> error);
  void cancel(const std::shared_ptr<URLSessionDataTask>& task);
  void resolveDisposition(const std::shared_ptr<URLSessionDataTask>& task);

  static size_t onHeader(char* buffer, size_t size, size_t count, void* user);
  static size_t onBody(char* buffer, size_t size, size_t count, void* user);

  URLSession& session;
  CURLM* multi;
  std::thread thread;
  std::thread::id threadId;
  std::mutex mutex;  // guards commands, stopping and finishing
  std::vector<std::function<void()>> commands;
  bool stopping = false;                  // invalidated with cancellation
  bool finishing = false;                 // invalidated once the running tasks end
  std::atomic<bool> polling{false};       // the worker is (about to be) waiting in curl_multi_poll
  bool deliveringResponse = false;        // worker thread only: inside didReceiveResponse
  std::shared_ptr<URLSession> keepAlive;  // the session lives until invalidated
  std::unordered_map<CURL*, std::shared_ptr<URLSessionDataTask>> active;
  // Finished easy handles kept for the next tasks (each is reset before use), so a busy session
  // does not allocate and free a transfer's buffers for every request.
  std::vector<CURL*> idleHandles;
  static constexpr std::size_t kMaximumIdleHandles = 16;
};

void URLSession::Worker::run() {
  threadId = std::this_thread::get_id();
  pthread_setname_np(pthread_self(), "urlsession");
  for (;;) {
    std::vector<std::function<void()>> pending;
    bool stop;
    {
      std::lock_guard lock(mutex);
      pending.swap(commands);
      stop = stopping || finishing;
    }
    for (auto& command : pending) command();
    if (stop && active.empty()) break;

    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) handleDone(message->easy_handle, message->data.result);
    }
    // Announce the wait before the last look at the commands: a poster that sees `polling` false
    // has queued its command where that look finds it.
    polling.store(true);
    bool idle;
    {
      std::lock_guard lock(mutex);
      idle = commands.empty();
    }
    if (idle) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    polling.store(false);
  }
  // Invalidated: release the session (and, through it, this worker) from another thread's view.
  auto self = std::move(keepAlive);
  thread.detach();
}

void URLSession::Worker::configure(URLSessionDataTask& task) {
  auto& t = *task.transfer_;
  const URLRequest& request = task.request_;
  const auto& config = session.configuration_;
  CURL* easy = t.easy;
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, t.currentURL.absoluteString().c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed here, one transaction each
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &task);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &task);

  const double idle = std::max(1.0, std::min(request.timeoutInterval, config.timeoutIntervalForRequest));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(idle * 1000));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(idle));
  const double remaining =
      config.timeoutIntervalForResource - (wallNow() - t.metrics.taskInterval.start.secondsSince1970);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, remaining) * 1000));

  if (t.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (t.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }
  if (t.sendsBody && request.httpBody) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.httpBody->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.httpBody->data());
  } else if (t.method == "POST" || t.method == "PUT" || t.method == "PATCH") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  }

  if (t.headerList) curl_slist_free_all(t.headerList);
  t.headerList = nullptr;
  auto add = [&](const std::string& name, const std::string& value) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t.headerList = curl_slist_append(t.headerList, line.c_str());
  };
  for (const auto& [name, value] : request.allHTTPHeaderFields) {
    if (!t.sendsBody && equalsIgnoringCase(name, "Content-Length")) continue;
    add(name, value);
  }
  for (const auto& [name, value] : config.httpAdditionalHeaders) {
    if (!request.allHTTPHeaderFields.value(name)) add(name, value);
  }
  t.headerList = curl_slist_append(t.headerList, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);

  t.status = 0;
  t.headers = HTTPHeaders();
  t.headersComplete = false;
  t.isRedirect = false;
  t.requestStart = wallNow();
}

void URLSession::Worker::start(const std::shared_ptr<URLSessionDataTask>& task) {
  if (task->state_ != URLSessionTaskState::suspended) return;
  task->state_ = URLSessionTaskState::running;
  bool cancelled;
  {
    std::lock_guard lock(mutex);
    cancelled = stopping;
  }
  if (cancelled) {
    finish(task, Error::urlError(NSURLErrorCancelled, task->request_.url.absoluteString()));
    return;
  }
  task->transfer_ = std::make_unique<URLSessionDataTask::Transfer>(task->request_.url);
  auto& t = *task->transfer_;
  t.metrics.taskInterval.start = Date{wallNow()};
  t.method = task->request_.httpMethod.empty() ? "GET" : task->request_.httpMethod;
  t.sendsBody = task->request_.httpBody.has_value();
  if (!idleHandles.empty()) {
    t.easy = idleHandles.back();
    idleHandles.pop_back();
  } else {
    t.easy = curl_easy_init();
  }
  configure(*task);
  active.emplace(t.easy, task);
  curl_multi_add_handle(multi, t.easy);
}

size_t URLSession::Worker::onHeader(char* buffer, size_t size, size_t count, void* user) {
  auto& task = *static_cast<URLSessionDataTask*>(user);
  auto& t = *task.transfer_;
  const size_t length = size * count;
  std::string_view line(buffer, length);
  if (line.rfind("HTTP/", 0) == 0) {
    t.headers = HTTPHeaders();
    t.headersComplete = false;
    std::size_t space = line.find(' ');
    t.status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    return length;
  }
  std::string_view trimmed = trim(line);
  if (trimmed.empty()) {
    if (t.status >= 200 || t.status == 0) {
      t.headersComplete = true;
      const bool redirectCode = t.status == 301 || t.status == 302 || t.status == 303 ||
                                t.status == 307 || t.status == 308;
      t.isRedirect = redirectCode && t.headers.value("Location").has_value();
    }
    return length;
  }
  std::size_t colon = trimmed.find(':');
  if (colon != std::string_view::npos) {
    t.headers.set(trim(trimmed.substr(0, colon)), trim(trimmed.substr(colon + 1)));
  }
  return length;
}

size_t URLSession::Worker::onBody(char* buffer, size_t size, size_t count, void* user) {
  auto& task = *static_cast<URLSessionDataTask*>(user);
  auto& t = *task.transfer_;
  const size_t length = size * count;
  if (t.isRedirect) return length;  // the body of a redirect is not part of the task's body
  Worker& worker = *task.session_->worker_;
  if (!t.responseDelivered) {
    worker.deliverResponse(task);
    curl_off_t expected = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    if (expected > 0 && task.completion_) t.body.reserve(static_cast<size_t>(expected));
  }
  switch (t.disposition->load()) {
    case Disposition::cancel:
      return CURL_WRITEFUNC_ERROR;
    case Disposition::undecided:
      t.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    case Disposition::allow:
      break;
  }
  if (task.completion_ || !worker.session.delegate_) {
    t.body.insert(t.body.end(), buffer, buffer + length);
  } else {
    worker.session.delegate_->didReceiveData(worker.session, task,
                                             Data(buffer, buffer + length));
  }
  return length;
}

void URLSession::Worker::deliverResponse(URLSessionDataTask& task) {
  auto& t = *task.transfer_;
  t.responseDelivered = true;
  URLResponsePtr response;
  if (session.configuration_.reportsNonHTTPResponsesForTesting) {
    curl_off_t expected = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    response = std::make_shared<URLResponse>(t.currentURL, t.headers.value("Content-Type").value_or(""),
                                             expected);
  } else {
    response = std::make_shared<HTTPURLResponse>(t.currentURL, t.status, t.headers);
  }
  {
    std::lock_guard lock(task.mutex_);
    task.response_ = response;
  }
  t.disposition = std::make_shared<std::atomic<Disposition>>(Disposition::undecided);
  if (task.completion_ || !session.delegate_) {
    t.disposition->store(Disposition::allow);
    return;
  }
  std::weak_ptr<URLSessionDataTask> weakTask = task.weak_from_this();
  auto decision = t.disposition;
  deliveringResponse = true;
  session.delegate_->didReceiveResponse(
      session, task, response,
      [this, weakTask, decision](URLSessionResponseDisposition answer) {
        Disposition expected = Disposition::undecided;
        const Disposition chosen = answer == URLSessionResponseDisposition::allow
                                       ? Disposition::allow
                                       : Disposition::cancel;
        if (!decision->compare_exchange_strong(expected, chosen)) return;
        // An answer given inside the delegate call is read when it returns; a later one (from
        // any thread) resumes the paused transfer through the worker.
        if (deliveringResponse && std::this_thread::get_id() == threadId) return;
        post([this, weakTask] {
          if (auto task = weakTask.lock()) resolveDisposition(task);
        });
      });
  deliveringResponse = false;
}

void URLSession::Worker::resolveDisposition(const std::shared_ptr<URLSessionDataTask>& task) {
  if (!task->transfer_ || task->state_ == URLSessionTaskState::completed) return;
  auto& t = *task->transfer_;
  const Disposition decision = t.disposition->load();
  if (decision == Disposition::cancel) {
    if (t.paused || t.awaitingDispositionToFinish) {
      finish(task, Error::urlError(NSURLErrorCancelled, task->request_.url.absoluteString()));
    }
  } else if (decision == Disposition::allow) {
    if (t.awaitingDispositionToFinish) {
      finish(task, std::nullopt);
    } else if (t.paused) {
      t.paused = false;
      curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
  }
}

void URLSession::Worker::recordTransaction(URLSessionDataTask& task) {
  auto& t = *task.transfer_;
  auto info = [&](CURLINFO what) {
    curl_off_t micros = 0;
    curl_easy_getinfo(t.easy, what, &micros);
    return static_cast<double>(micros) / 1e6;
  };
  auto transaction = std::make_shared<URLSessionTaskTransactionMetrics>();
  const double start = t.requestStart;
  auto at = [&](double offset) { return Date{start + offset}; };
  const double lookup = info(CURLINFO_NAMELOOKUP_TIME_T);
  const double connect = info(CURLINFO_CONNECT_TIME_T);
  const double secure = info(CURLINFO_APPCONNECT_TIME_T);
  const double pretransfer = info(CURLINFO_PRETRANSFER_TIME_T);
  const double firstByte = info(CURLINFO_STARTTRANSFER_TIME_T);
  const double total = info(CURLINFO_TOTAL_TIME_T);
  long connects = 0;
  curl_easy_getinfo(t.easy, CURLINFO_NUM_CONNECTS, &connects);

  transaction->fetchStartDate = at(0);
  transaction->isReusedConnection = connects == 0 && pretransfer > 0;
  if (!transaction->isReusedConnection && connect > 0) {
    transaction->domainLookupStartDate = at(0);
    transaction->domainLookupEndDate = at(lookup);
    transaction->connectStartDate = at(lookup);
    transaction->connectEndDate = at(secure > 0 ? secure : connect);
    if (secure > 0) {
      transaction->secureConnectionStartDate = at(connect);
      transaction->secureConnectionEndDate = at(secure);
    }
  }
  if (pretransfer > 0) {
    transaction->requestStartDate = at(pretransfer);
    transaction->requestEndDate = at(pretransfer);
  }
  if (firstByte > 0) {
    transaction->responseStartDate = at(firstByte);
    transaction->responseEndDate = at(total);
  }
  long version = 0;
  curl_easy_getinfo(t.easy, CURLINFO_HTTP_VERSION, &version);
  switch (version) {
    case CURL_HTTP_VERSION_1_0: transaction->networkProtocolName = "http/1.0"; break;
    case CURL_HTTP_VERSION_1_1: transaction->networkProtocolName = "http/1.1"; break;
    case CURL_HTTP_VERSION_2_0: transaction->networkProtocolName = "h2"; break;
    case CURL_HTTP_VERSION_3: transaction->networkProtocolName = "h3"; break;
    default: break;
  }
  transaction->isProxyConnection = usesEnvironmentProxy(t.currentURL);
  t.metrics.transactionMetrics.push_back(std::move(transaction));
}

void URLSession::Worker::handleDone(CURL* easy, CURLcode result) {
  auto found = active.find(easy);
  if (found == active.end()) return;
  std::shared_ptr<URLSessionDataTask> task = found->second;
  auto& t = *task->transfer_;
  curl_multi_remove_handle(multi, easy);
  recordTransaction(*task);

  if (result != CURLE_OK) {
    if (result == CURLE_WRITE_ERROR && t.disposition &&
        t.disposition->load() == Disposition::cancel) {
      finish(task, Error::urlError(NSURLErrorCancelled, task->request_.url.absoluteString()));
    } else {
      finish(task, errorForCurlCode(result, t.currentURL.absoluteString()));
    }
    return;
  }

  if (t.isRedirect) {
    char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    std::optional<URL> next = location ? URL::string(location) : std::nullopt;
    if (!next) {
      finish(task, Error::urlError(NSURLErrorBadServerResponse, t.currentURL.absoluteString()));
      return;
    }
    if (next->scheme() != "http" && next->scheme() != "https") {
      finish(task, Error::urlError(NSURLErrorUnsupportedURL, next->absoluteString()));
      return;
    }
    if (++t.metrics.redirectCount > kMaximumRedirects) {
      finish(task, Error::urlError(NSURLErrorHTTPTooManyRedirects, t.currentURL.absoluteString()));
      return;
    }
    // 303 always, and 301/302 for POST, turn into a GET without body, as browsers do.
    if ((t.status == 303 && t.method != "HEAD") ||
        ((t.status == 301 || t.status == 302) && t.method == "POST")) {
      t.method = "GET";
      t.sendsBody = false;
    }
    t.currentURL = *next;
    configure(*task);
    curl_multi_add_handle(multi, easy);
    return;
  }

  if (!t.responseDelivered) {
    deliverResponse(*task);
    if (t.disposition->load() == Disposition::undecided) {
      t.awaitingDispositionToFinish = true;
      return;
    }
    if (t.disposition->load() == Disposition::cancel) {
      finish(task, Error::urlError(NSURLErrorCancelled, task->request_.url.absoluteString()));
      return;
    }
  }
  finish(task, std::nullopt);
}

void URLSession::Worker::finish(const std::shared_ptr<URLSessionDataTask>& task,
                                std::optional<Error> error) {
  if (task->state_ == URLSessionTaskState::completed) return;
  std::shared_ptr<const URLSessionTaskMetrics> metrics;
  Data body;
  if (task->transfer_) {
    auto& t = *task->transfer_;
    if (t.easy) {
      curl_multi_remove_handle(multi, t.easy);
      active.erase(t.easy);
    }
    t.metrics.taskInterval.duration = wallNow() - t.metrics.taskInterval.start.secondsSince1970;
    metrics = std::make_shared<const URLSessionTaskMetrics>(std::move(t.metrics));
    body = std::move(t.body);
    if (t.easy && !t.paused && idleHandles.size() < kMaximumIdleHandles) {
      idleHandles.push_back(t.easy);
      t.easy = nullptr;
    }
    task->transfer_.reset();
  } else {
    auto empty = std::make_shared<URLSessionTaskMetrics>();
    empty->taskInterval.start = Date{wallNow()};
    metrics = std::move(empty);
  }
  URLResponsePtr response;
  {
    std::lock_guard lock(task->mutex_);
    task->error_ = error;
    response = task->response_;
  }
  task->state_ = URLSessionTaskState::completed;

  auto& delegate = session.delegate_;
  if (delegate) delegate->didFinishCollectingMetrics(session, *task, metrics);
  if (task->completion_) {
    auto completion = std::move(task->completion_);
    task->completion_ = nullptr;
    std::optional<Data> data;
    if (!error) data = std::move(body);
    completion(std::move(data), response, error);
  } else if (delegate) {
    delegate->didCompleteWithError(session, *task, error);
  }
}

void URLSession::Worker::cancel(const std::shared_ptr<URLSessionDataTask>& task) {
  if (task->state_ == URLSessionTaskState::completed) return;
  finish(task, Error::urlError(NSURLErrorCancelled, task->request_.url.absoluteString()));
}

// ---- URLSessionDataTask ----

URLSessionDataTask::URLSessionDataTask(std::shared_ptr<URLSession> session, std::uint64_t identifier,
                                       URLRequest request, DataTaskCompletion completion)
    : session_(std::move(session)),
      identifier_(identifier),
      request_(std::move(request)),
      completion_(std::move(completion)) {}

URLSessionDataTask::~URLSessionDataTask() = default;

URLResponsePtr URLSessionDataTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

std::optional<Error> URLSessionDataTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void URLSessionDataTask::resume() {
  auto self = shared_from_this();
  session_->worker_->post([self] { self->session_->worker_->start(self); });
}

void URLSessionDataTask::cancel() {
  URLSessionTaskState expected = URLSessionTaskState::running;
  state_.compare_exchange_strong(expected, URLSessionTaskState::canceling);
  auto self = shared_from_this();
  session_->worker_->post([self] { self->session_->worker_->cancel(self); });
}

// ---- URLSession ----

URLSession::URLSession(URLSessionConfiguration configuration,
                       std::shared_ptr<URLSessionDataDelegate> delegate)
    : configuration_(std::move(configuration)), delegate_(std::move(delegate)) {}

URLSession::~URLSession() = default;

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration,
                                             std::shared_ptr<URLSessionDataDelegate> delegate) {
  setUpCurlOnce();
  std::shared_ptr<URLSession> session(new URLSession(std::move(configuration), std::move(delegate)));
  session->worker_ = std::make_unique<Worker>(*session);
  session->worker_->keepAlive = session;
  Worker* worker = session->worker_.get();
  worker->thread = std::thread([worker] { worker->run(); });
  return session;
}

URLSession& URLSession::shared() {
  static std::shared_ptr<URLSession>* session =
      new std::shared_ptr<URLSession>(make(URLSessionConfiguration::defaultConfiguration()));
  return **session;
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(URLRequest request) {
  return dataTask(std::move(request), nullptr);
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(URLRequest request,
                                                         DataTaskCompletion completion) {
  return std::shared_ptr<URLSessionDataTask>(new URLSessionDataTask(
      shared_from_this(), nextIdentifier_++, std::move(request), std::move(completion)));
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(const URL& url,
                                                         DataTaskCompletion completion) {
  return dataTask(URLRequest(url), std::move(completion));
}

bool URLSession::isDelegateThread() const {
  return std::this_thread::get_id() == worker_->threadId;
}

void URLSession::invalidateAndCancel() {
  Worker* worker = worker_.get();
  worker->post([worker] {
    std::vector<std::shared_ptr<URLSessionDataTask>> running;
    for (auto& [easy, task] : worker->active) running.push_back(task);
    for (auto& task : running) worker->cancel(task);
  });
  {
    std::lock_guard lock(worker->mutex);
    worker->stopping = true;
  }
  curl_multi_wakeup(worker->multi);
}

void URLSession::finishTasksAndInvalidate() {
  Worker* worker = worker_.get();
  {
    std::lock_guard lock(worker->mutex);
    worker->finishing = true;
  }
  curl_multi_wakeup(worker->multi);
}

}  // namespace platform
