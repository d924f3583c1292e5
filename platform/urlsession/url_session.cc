#include "platform/urlsession/url_session.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dispatch/spin_wait.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/oslog/os_log.h"
#include "platform/urlsession/curl_support.h"
#include "platform/urlsession/download_file.h"
#include "platform/urlsession/header_text.h"
#include "platform/urlsession/transaction_metrics.h"

namespace platform {

namespace {

constexpr int kMaximumRedirects = 16;

double wallNow() { return Clock::now(); }

// Seconds on a clock that only moves forward, for the phases of one transaction.
double monotonicNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The most header bytes one response may carry before the task fails as a bad response.
constexpr std::size_t kMaximumHeaderBytes = 256 * 1024;

bool isHTTPScheme(const URL& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// Reports what went wrong inside a libcurl callback, where no exception may pass.
void logCallbackFailure(const char* where, const char* what) {
  OSLog log(Bundle::main().bundleIdentifier(), "URLSession");
  log.log(OSLogType::error, std::string("URL session ") + where + " failed: " + what);
}

// Logs why libcurl ended a transfer where the task's error cannot say it.
void logTransferFailure(CURLcode result, const char* detail) {
  OSLog log(Bundle::main().bundleIdentifier(), "URLSession");
  std::string text = std::string("URL session transfer failed: ") + curl_easy_strerror(result);
  if (detail[0] != '\0') text += std::string(": ") + detail;
  log.log(OSLogType::error, text);
}

}  // namespace

// ---- per-task transfer state (worker thread only) ----

enum class Disposition { undecided, allow, cancel };

struct URLSessionDataTask::Transfer {
  curl::Easy easy;
  curl::HeaderList headerList;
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
  std::unique_ptr<DownloadFile> file;  // download tasks: where the body goes instead of `body`
  std::int64_t received = 0;           // body bytes of the final response so far
  std::size_t headerBytes = 0;         // header bytes of the response being read
  // Why a callback stopped the transfer (a limit, a file that cannot be written, an exception).
  std::optional<Error> failure;
  // libcurl's own account of a failed transfer.
  char errorText[CURL_ERROR_SIZE] = {};
  URLSessionTaskMetrics metrics;

  // The request body as it is handed to libcurl.
  std::size_t uploadOffset = 0;
  // The running transaction: when it started (wall clock, and on the monotonic clock that
  // measures its phases), when its body went out and when the response's first byte came.
  TransactionTimes times;
  double monotonicStart = 0;

  explicit Transfer(URL url) : currentURL(std::move(url)) {}
};

// ---- the session's worker ----

struct URLSession::Worker {
  // Without a multi handle (libcurl out of memory) the worker runs no transfer: every task ends
  // with an error.
  explicit Worker(URLSession& owner) : session(owner), multi(curl::makeMulti()) {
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
  size_t header(URLSessionDataTask& task, std::string_view line);
  size_t body(URLSessionDataTask& task, const char* buffer, size_t length);
  // Whether a body of `length` bytes (received or announced) passes the request's limit; sets
  // the failure when it does.
  bool exceedsLimit(URLSessionDataTask& task, std::int64_t length);

  URLSession& session;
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
  // Finished easy handles kept for the next tasks (each is reset before use), so a busy session
  // does not allocate and free a transfer's buffers for every request.
  std::vector<curl::Easy> idleHandles;
  static constexpr std::size_t kMaximumIdleHandles = 16;
};

void URLSession::Worker::run() {
  threadId.store(std::this_thread::get_id());
  pthread_setname_np(pthread_self(), "urlsession");
  for (;;) {
    std::vector<std::function<void()>> pending;
    bool stop;
    {
      std::lock_guard lock(mutex);
      pending.swap(commands);
      posted.store(false, std::memory_order_relaxed);
      stop = stopping || finishing;
    }
    for (auto& command : pending) command();
    if (stop && active.empty()) {
      // Commands posted meanwhile run before the worker stops; later ones are refused.
      std::lock_guard lock(mutex);
      if (commands.empty()) {
        exited = true;
        break;
      }
      continue;
    }

    if (active.empty() && !stop) {
      // A caller that just had a completion often sends its next request a few microseconds
      // later: look for it a short while before going to sleep, which a wake-up would cost.
      const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
      while (!posted.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
        relaxWhileSpinning();
      }
      if (posted.load(std::memory_order_acquire)) continue;
    }
    if (active.empty()) {
      // Nothing to drive: wait for the next command on the condition, which wakes far sooner
      // than libcurl's poll. Announce the wait before the last look at the commands: a poster
      // that sees `waiting` as none has queued its command where that look finds it.
      waiting.store(Wait::commands);
      {
        std::unique_lock lock(mutex);
        commandPosted.wait(lock, [&] { return !commands.empty() || stopping || finishing; });
      }
      waiting.store(Wait::none);
      continue;
    }
    int running = 0;
    curl_multi_perform(multi.get(), &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) handleDone(message->easy_handle, message->data.result);
    }
    if (active.empty()) continue;
    waiting.store(Wait::sockets);
    bool idle;
    {
      std::lock_guard lock(mutex);
      idle = commands.empty();
    }
    if (idle) curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    waiting.store(Wait::none);
  }
  // Invalidated: release the session (and, through it, this worker) from another thread's view.
  auto self = std::move(keepAlive);
  thread.detach();
}

bool URLSession::Worker::configure(URLSessionDataTask& task) {
  auto& t = *task.transfer_;
  const URLRequest& request = task.request_;
  const auto& config = session.configuration_;
  CURL* easy = t.easy.get();
  curl_easy_reset(easy);
  t.errorText[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorText);
  curl_easy_setopt(easy, CURLOPT_URL, t.currentURL.absoluteString().c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION,
                   0L);  // redirects are followed here, one transaction each
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &task);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &task);

  const double idle =
      std::max(1.0, std::min(request.timeoutInterval, config.timeoutIntervalForRequest));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(idle * 1000));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(idle));
  const double remaining = config.timeoutIntervalForResource -
                           (wallNow() - t.metrics.taskInterval.start.secondsSince1970);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, remaining) * 1000));

  if (t.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (t.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }
  if (t.sendsBody && request.httpBody) {
    // The body goes out through a read callback, which tells when its last byte was handed over
    // (the end of the request phase; the first response byte starts the response phase).
    t.uploadOffset = 0;
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.httpBody->size()));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Worker::onUpload);
    curl_easy_setopt(easy, CURLOPT_READDATA, &task);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Worker::onSeek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &task);
  } else if (t.method == "POST" || t.method == "PUT" || t.method == "PATCH") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  }

  t.headerList.reset();
  bool listed = true;
  auto add = [&](const std::string& name, const std::string& value) {
    listed = listed && curl::append(t.headerList, value.empty() ? name + ";" : name + ": " + value);
  };
  for (const auto& [name, value] : request.allHTTPHeaderFields) {
    if (!t.sendsBody && http::equalsIgnoringCase(name, "Content-Length")) continue;
    add(name, value);
  }
  for (const auto& [name, value] : config.httpAdditionalHeaders) {
    if (!request.allHTTPHeaderFields.value(name)) add(name, value);
  }
  listed = listed && curl::append(t.headerList, "Expect:");
  if (!listed) {
    t.failure = Error::urlError(NSURLErrorUnknown, t.currentURL.absoluteString());
    return false;
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList.get());

  t.status = 0;
  t.headers = HTTPHeaders();
  t.headersComplete = false;
  t.isRedirect = false;
  t.headerBytes = 0;
  t.received = 0;
  t.times = TransactionTimes();
  t.times.start = wallNow();
  t.monotonicStart = monotonicNow();
  return true;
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
  if (!multi) {
    finish(task, Error::urlError(NSURLErrorUnknown, task->request_.url.absoluteString()));
    return;
  }
  task->transfer_ = std::make_unique<URLSessionDataTask::Transfer>(task->request_.url);
  auto& t = *task->transfer_;
  t.metrics.taskInterval.start = Date{wallNow()};
  t.method = task->request_.httpMethod.empty() ? "GET" : task->request_.httpMethod;
  t.sendsBody = task->request_.httpBody.has_value();
  if (!idleHandles.empty()) {
    t.easy = std::move(idleHandles.back());
    idleHandles.pop_back();
  } else {
    t.easy = curl::makeEasy();
  }
  if (!t.easy) {
    finish(task, Error::urlError(NSURLErrorUnknown, task->request_.url.absoluteString()));
    return;
  }
  if (task->downloadCompletion_) {
    t.file = DownloadFile::create();
    if (!t.file) {
      finish(task,
             Error::urlError(NSURLErrorCannotCreateFile, task->request_.url.absoluteString()));
      return;
    }
  }
  if (!configure(*task)) {
    finish(task, *t.failure);
    return;
  }
  active.emplace(t.easy.get(), task);
  curl_multi_add_handle(multi.get(), t.easy.get());
}

// libcurl calls the four callbacks below on the worker thread. No exception may pass back through
// libcurl: each one turns it into the task's failure and stops the transfer.

size_t URLSession::Worker::onHeader(char* buffer, size_t size, size_t count, void* user) {
  auto& task = *static_cast<URLSessionDataTask*>(user);
  try {
    return task.session_->worker_->header(task, std::string_view(buffer, size * count));
  } catch (const std::exception& e) {
    logCallbackFailure("header callback", e.what());
  } catch (...) {
    logCallbackFailure("header callback", "unknown exception");
  }
  task.transfer_->failure = Error::urlError(NSURLErrorUnknown, task.request_.url.absoluteString());
  return 0;  // anything but the length given stops the transfer
}

size_t URLSession::Worker::onBody(char* buffer, size_t size, size_t count, void* user) {
  auto& task = *static_cast<URLSessionDataTask*>(user);
  try {
    return task.session_->worker_->body(task, buffer, size * count);
  } catch (const std::exception& e) {
    logCallbackFailure("body callback", e.what());
  } catch (...) {
    logCallbackFailure("body callback", "unknown exception");
  }
  task.transfer_->failure = Error::urlError(NSURLErrorUnknown, task.request_.url.absoluteString());
  return CURL_WRITEFUNC_ERROR;
}

size_t URLSession::Worker::onUpload(char* buffer, size_t size, size_t count, void* user) {
  auto& task = *static_cast<URLSessionDataTask*>(user);
  auto& t = *task.transfer_;
  const Data& body = *task.request_.httpBody;
  const size_t length = std::min(size * count, body.size() - std::min(t.uploadOffset, body.size()));
  if (length > 0) std::memcpy(buffer, body.data() + t.uploadOffset, length);
  t.uploadOffset += length;
  // The last piece is handed over: the body has gone out once libcurl writes it.
  if (t.uploadOffset >= body.size() && !t.times.bodySentAt) {
    t.times.bodySentAt = monotonicNow() - t.monotonicStart;
  }
  return length;
}

int URLSession::Worker::onSeek(void* user, curl_off_t offset, int origin) {
  auto& task = *static_cast<URLSessionDataTask*>(user);
  auto& t = *task.transfer_;
  if (origin != SEEK_SET || offset < 0 ||
      static_cast<std::uint64_t>(offset) > task.request_.httpBody->size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  t.uploadOffset = static_cast<std::size_t>(offset);
  t.times.bodySentAt.reset();
  return CURL_SEEKFUNC_OK;
}

bool URLSession::Worker::exceedsLimit(URLSessionDataTask& task, std::int64_t length) {
  const auto& limit = task.request_.bodyLengthLimit;
  if (!limit || length <= *limit) return false;
  auto& t = *task.transfer_;
  t.failure = Error::urlError(NSURLErrorDataLengthExceedsMaximum, t.currentURL.absoluteString());
  return true;
}

size_t URLSession::Worker::header(URLSessionDataTask& task, std::string_view line) {
  auto& t = *task.transfer_;
  const size_t length = line.size();
  if (!t.times.firstResponseByteAt) {
    t.times.firstResponseByteAt = monotonicNow() - t.monotonicStart;
  }
  t.headerBytes += length;
  if (t.headerBytes > kMaximumHeaderBytes) {
    t.failure = Error::urlError(NSURLErrorBadServerResponse, t.currentURL.absoluteString());
    return 0;
  }
  if (line.rfind("HTTP/", 0) == 0) {
    t.headers = HTTPHeaders();
    t.headersComplete = false;
    std::size_t space = line.find(' ');
    t.status = space == std::string_view::npos
                   ? 0
                   : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    return length;
  }
  std::string_view trimmed = http::trim(line);
  if (trimmed.empty()) {
    t.headerBytes = 0;  // an interim response's headers do not count against the final one's
    if (t.status >= 200 || t.status == 0) {
      t.headersComplete = true;
      const bool redirectCode = t.status == 301 || t.status == 302 || t.status == 303 ||
                                t.status == 307 || t.status == 308;
      t.isRedirect = redirectCode && t.headers.value("Location").has_value();
      // A body announced over the limit is refused before any of it is read. A HEAD response,
      // a 204 and a 304 announce the length of a body they never carry.
      const bool bodyFollows = t.method != "HEAD" && t.status != 204 && t.status != 304;
      curl_off_t announced = -1;
      curl_easy_getinfo(t.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (!t.isRedirect && bodyFollows && exceedsLimit(task, announced)) return 0;
    }
    return length;
  }
  std::size_t colon = trimmed.find(':');
  if (colon != std::string_view::npos) {
    t.headers.set(http::trim(trimmed.substr(0, colon)), http::trim(trimmed.substr(colon + 1)));
  }
  return length;
}

size_t URLSession::Worker::body(URLSessionDataTask& task, const char* buffer, size_t length) {
  auto& t = *task.transfer_;
  if (t.isRedirect) return length;  // the body of a redirect is not part of the task's body
  // Nothing is reserved from the announced length: a peer's header never sizes our memory.
  if (!t.responseDelivered) deliverResponse(task);
  switch (t.disposition->load()) {
    case Disposition::cancel:
      return CURL_WRITEFUNC_ERROR;
    case Disposition::undecided:
      t.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    case Disposition::allow:
      break;
  }
  if (exceedsLimit(task, t.received + static_cast<std::int64_t>(length))) {
    return CURL_WRITEFUNC_ERROR;
  }
  t.received += static_cast<std::int64_t>(length);
  if (t.file) {
    if (!t.file->append(buffer, length)) {
      t.failure = Error::urlError(NSURLErrorCannotWriteToFile, t.currentURL.absoluteString());
      return CURL_WRITEFUNC_ERROR;
    }
  } else if (task.completion_ || !session.delegate_) {
    t.body.insert(t.body.end(), buffer, buffer + length);
  } else {
    session.delegate_->didReceiveData(session, task, Data(buffer, buffer + length));
  }
  return length;
}

void URLSession::Worker::deliverResponse(URLSessionDataTask& task) {
  auto& t = *task.transfer_;
  t.responseDelivered = true;
  URLResponsePtr response;
  if (session.configuration_.reportsNonHTTPResponsesForTesting) {
    curl_off_t expected = -1;
    curl_easy_getinfo(t.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    response = std::make_shared<URLResponse>(
        t.currentURL, t.headers.value("Content-Type").value_or(""), expected);
  } else {
    response = std::make_shared<HTTPURLResponse>(t.currentURL, t.status, t.headers);
  }
  {
    std::lock_guard lock(task.mutex_);
    task.response_ = response;
  }
  t.disposition = std::make_shared<std::atomic<Disposition>>(Disposition::undecided);
  if (task.reportsThroughCompletion() || !session.delegate_) {
    t.disposition->store(Disposition::allow);
    return;
  }
  std::weak_ptr<URLSessionDataTask> weakTask = task.weak_from_this();
  auto decision = t.disposition;
  deliveringResponse = true;
  // The answer may come at any time from any thread, also after the session was invalidated:
  // it reaches the worker only through a task that still exists (which keeps its session, and so
  // the worker, alive), never through a pointer to the worker itself.
  session.delegate_->didReceiveResponse(
      session, task, response, [weakTask, decision](URLSessionResponseDisposition answer) {
        Disposition expected = Disposition::undecided;
        const Disposition chosen = answer == URLSessionResponseDisposition::allow
                                       ? Disposition::allow
                                       : Disposition::cancel;
        if (!decision->compare_exchange_strong(expected, chosen)) return;
        auto task = weakTask.lock();
        if (!task) return;
        Worker& worker = *task->session_->worker_;
        // An answer given inside the delegate call is read when it returns; a later one resumes
        // the paused transfer through the worker. Only the worker thread reads the flag.
        if (std::this_thread::get_id() == worker.threadId.load() && worker.deliveringResponse) {
          return;
        }
        worker.post([&worker, weakTask] {
          if (auto task = weakTask.lock()) worker.resolveDisposition(task);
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
      curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);
    }
  }
}

void URLSession::Worker::recordTransaction(URLSessionDataTask& task) {
  auto& t = *task.transfer_;
  t.metrics.transactionMetrics.push_back(transactionMetrics(t.easy.get(), t.currentURL, t.times));
}

void URLSession::Worker::handleDone(CURL* easy, CURLcode result) {
  auto found = active.find(easy);
  if (found == active.end()) return;
  std::shared_ptr<URLSessionDataTask> task = found->second;
  auto& t = *task->transfer_;
  curl_multi_remove_handle(multi.get(), easy);
  recordTransaction(*task);

  if (t.failure) {
    finish(task, *t.failure);
    return;
  }
  if (result != CURLE_OK) {
    if (result == CURLE_WRITE_ERROR && t.disposition &&
        t.disposition->load() == Disposition::cancel) {
      finish(task, Error::urlError(NSURLErrorCancelled, task->request_.url.absoluteString()));
    } else if (result == CURLE_UNSUPPORTED_PROTOCOL && isHTTPScheme(t.currentURL)) {
      // The URL's scheme is spoken: what libcurl did not take is the peer's answer, a status
      // line it cannot read.
      finish(task, Error::urlError(NSURLErrorBadServerResponse, t.currentURL.absoluteString()));
    } else {
      Error error = curl::errorForCode(result, t.currentURL.absoluteString());
      if (error.code == NSURLErrorUnknown) logTransferFailure(result, t.errorText);
      finish(task, std::move(error));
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
    if (!isHTTPScheme(*next)) {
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
    if (!configure(*task)) {
      finish(task, *t.failure);
      return;
    }
    curl_multi_add_handle(multi.get(), easy);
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
  std::unique_ptr<DownloadFile> file;  // removed when this call ends
  if (task->transfer_) {
    auto& t = *task->transfer_;
    if (t.easy) {
      curl_multi_remove_handle(multi.get(), t.easy.get());
      active.erase(t.easy.get());
    }
    t.metrics.taskInterval.duration = wallNow() - t.metrics.taskInterval.start.secondsSince1970;
    metrics = std::make_shared<const URLSessionTaskMetrics>(std::move(t.metrics));
    body = std::move(t.body);
    file = std::move(t.file);
    if (t.easy && !t.paused && idleHandles.size() < kMaximumIdleHandles) {
      // The error buffer is this transfer's, which ends here.
      curl_easy_setopt(t.easy.get(), CURLOPT_ERRORBUFFER, nullptr);
      idleHandles.push_back(std::move(t.easy));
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
  } else if (task->downloadCompletion_) {
    auto completion = std::move(task->downloadCompletion_);
    task->downloadCompletion_ = nullptr;
    std::optional<URL> location;
    if (!error && file) {
      if (auto path = file->publish()) {
        location = URL::fileURLWithPath(*path);
      } else {
        error = Error::urlError(NSURLErrorCannotWriteToFile, task->request_.url.absoluteString());
        std::lock_guard lock(task->mutex_);
        task->error_ = error;
      }
    }
    completion(std::move(location), response, error);
  } else if (delegate) {
    delegate->didCompleteWithError(session, *task, error);
  }
}

void URLSession::Worker::cancel(const std::shared_ptr<URLSessionDataTask>& task) {
  if (task->state_ == URLSessionTaskState::completed) return;
  finish(task, Error::urlError(NSURLErrorCancelled, task->request_.url.absoluteString()));
}

// ---- URLSessionDataTask ----

URLSessionDataTask::URLSessionDataTask(std::shared_ptr<URLSession> session,
                                       std::uint64_t identifier, URLRequest request,
                                       DataTaskCompletion completion,
                                       DownloadTaskCompletion downloadCompletion)
    : session_(std::move(session)),
      identifier_(identifier),
      request_(std::move(request)),
      completion_(std::move(completion)),
      downloadCompletion_(std::move(downloadCompletion)) {}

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
  curl::setUpOnce();
  std::shared_ptr<URLSession> session(
      new URLSession(std::move(configuration), std::move(delegate)));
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
  return makeTask(std::move(request), std::move(completion), nullptr);
}

std::shared_ptr<URLSessionDataTask> URLSession::downloadTask(URLRequest request,
                                                             DownloadTaskCompletion completion) {
  if (!completion) completion = [](std::optional<URL>, URLResponsePtr, std::optional<Error>) {};
  return makeTask(std::move(request), nullptr, std::move(completion));
}

std::shared_ptr<URLSessionDataTask> URLSession::makeTask(
    URLRequest request, DataTaskCompletion completion, DownloadTaskCompletion downloadCompletion) {
  return std::shared_ptr<URLSessionDataTask>(
      new URLSessionDataTask(shared_from_this(), nextIdentifier_++, std::move(request),
                             std::move(completion), std::move(downloadCompletion)));
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(const URL& url,
                                                         DataTaskCompletion completion) {
  return dataTask(URLRequest(url), std::move(completion));
}

bool URLSession::isDelegateThread() const {
  return std::this_thread::get_id() == worker_->threadId.load();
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
  worker->wake();
}

void URLSession::finishTasksAndInvalidate() {
  Worker* worker = worker_.get();
  {
    std::lock_guard lock(worker->mutex);
    worker->finishing = true;
  }
  worker->wake();
}

}  // namespace platform
