#include "platform/urlsession/session_worker.h"

#include <pthread.h>

#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "platform/dispatch/spin_wait.h"
#include "platform/foundation/bundle.h"
#include "platform/oslog/os_log.h"
#include "platform/urlsession/redirect_policy.h"

namespace platform {

namespace {

bool isHTTPScheme(const URL& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// Logs why libcurl ended a transfer where the task's error cannot say it.
void logTransferFailure(CURLcode result, const char* detail) {
  OSLog log(Bundle::main().bundleIdentifier(), "URLSession");
  std::string text = std::string("URL session transfer failed: ") + curl_easy_strerror(result);
  if (detail[0] != '\0') text += std::string(": ") + detail;
  log.log(OSLogType::error, text);
}

}  // namespace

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
    expireIdleTransfers();
    if (active.empty()) continue;
    waiting.store(Wait::sockets);
    bool idle;
    {
      std::lock_guard lock(mutex);
      idle = commands.empty();
    }
    if (idle) curl_multi_poll(multi.get(), nullptr, 0, pollTimeout(), nullptr);
    waiting.store(Wait::none);
  }
  // Invalidated: release the session (and, through it, this worker) from another thread's view.
  auto self = std::move(keepAlive);
  thread.detach();
}

void URLSession::Worker::expireIdleTransfers() {
  const double now = monotonicNow();
  if (now < nextIdleCheck) return;
  nextIdleCheck = std::numeric_limits<double>::infinity();
  std::vector<std::shared_ptr<URLSessionDataTask>> expired;
  for (const auto& [easy, task] : active) {
    const auto& t = *task->transfer_;
    // A transfer that waits for the delegate's answer is not idle on the peer's account.
    if (t.paused || t.awaitingDispositionToFinish) continue;
    if (now >= t.idleDeadline()) {
      expired.push_back(task);
    } else {
      watchIdleDeadline(t.idleDeadline());
    }
  }
  for (const auto& task : expired) {
    finish(task, Error::urlError(NSURLErrorTimedOut, task->transfer_->currentURL.absoluteString()));
  }
}

int URLSession::Worker::pollTimeout() const {
  constexpr double kLongest = 1.0;  // seconds; libcurl's own timers shorten it further
  const double wait = std::min(kLongest, nextIdleCheck - monotonicNow());
  // Rounded up, so the check after the poll finds the deadline passed.
  return wait <= 0 ? 0 : static_cast<int>(std::ceil(wait * 1000));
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
  if (auto refusal = refusalOf(task->request_, session.configuration_.httpAdditionalHeaders)) {
    finish(task, std::move(*refusal));
    return;
  }
  if (!multi) {
    finish(task, Error::urlError(NSURLErrorUnknown, task->request_.url.absoluteString()));
    return;
  }
  std::unique_ptr<DownloadFile> file;
  if (task->downloadCompletion_) {
    file = DownloadFile::create();
    if (!file) {
      finish(task,
             Error::urlError(NSURLErrorCannotCreateFile, task->request_.url.absoluteString()));
      return;
    }
  }
  task->transfer_ =
      std::make_unique<URLSessionDataTask::Transfer>(task->request_.url, std::move(file));
  auto& t = *task->transfer_;
  t.metrics.taskInterval.start = Date{wallNow()};
  t.method = task->request_.httpMethod.empty() ? "GET" : task->request_.httpMethod;
  // An empty body of a GET or HEAD is no body: nothing of it goes on the wire.
  t.sendsBody = task->request_.httpBody.has_value() && t.method != "GET" && t.method != "HEAD";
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
  if (!configure(*task)) {
    finish(task, *t.failure);
    return;
  }
  active.emplace(t.easy.get(), task);
  curl_multi_add_handle(multi.get(), t.easy.get());
}

void URLSession::Worker::recordTransaction(URLSessionDataTask& task) {
  auto& t = *task.transfer_;
  t.metrics.transactionMetrics.push_back(
      transactionMetrics(t.easy.get(), t.times, proxies.usesProxy(t.currentURL)));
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

  if (t.response.redirects()) {
    redirect(task);
    return;
  }

  if (!t.responseDelivered) deliverResponse(*task);
  switch (t.disposition->load()) {
    case Disposition::undecided:
      t.awaitingDispositionToFinish = true;  // the delegate's answer finishes it
      return;
    case Disposition::cancel:
      finish(task, Error::urlError(NSURLErrorCancelled, task->request_.url.absoluteString()));
      return;
    case Disposition::allow:
      break;
  }
  finish(task, std::nullopt);
}

void URLSession::Worker::redirect(const std::shared_ptr<URLSessionDataTask>& task) {
  auto& t = *task->transfer_;
  char* location = nullptr;
  curl_easy_getinfo(t.easy.get(), CURLINFO_REDIRECT_URL, &location);
  auto next = followRedirect(t.response.status(), location, t.currentURL, t.method, t.sendsBody,
                             t.metrics.redirectCount);
  if (auto* error = std::get_if<Error>(&next)) {
    finish(task, std::move(*error));
    return;
  }
  auto& hop = std::get<RedirectHop>(next);
  ++t.metrics.redirectCount;
  t.currentURL = std::move(hop.url);
  t.method = std::move(hop.method);
  t.sendsBody = hop.sendsBody;
  if (!configure(*task)) {
    finish(task, *t.failure);
    return;
  }
  curl_multi_add_handle(multi.get(), t.easy.get());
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
    body = t.response.takeBody();
    file = t.response.takeFile();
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

}  // namespace platform
