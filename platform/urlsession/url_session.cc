/*
 * Entry points of tasks and sessions. Each piece of work is posted to the session's worker thread
 * as a closure holding a `shared_ptr` to the task, so a task lives until the worker has run it.
 * `make` builds the worker around the session, hands it a reference to that session and then
 * starts its thread. The invalidation calls set a flag under the worker's mutex and wake it. The
 * worker writes a task's response under the task's mutex, so readers take that mutex too.
 */
#include "platform/urlsession/url_session.h"

#include <thread>
#include <utility>

#include "platform/urlsession/session_worker.h"

namespace platform {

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
  // The worker thread sets `response_` under this mutex when it delivers the response.
  std::lock_guard lock(mutex_);
  return response_;
}

std::optional<Error> URLSessionDataTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void URLSessionDataTask::resume() {
  // Capturing `self` keeps the task alive until the worker runs `start`, even if the caller drops
  // its own reference.
  auto self = shared_from_this();
  session_->worker_->post([self] { self->session_->worker_->start(self); });
}

void URLSessionDataTask::cancel() {
  URLSessionTaskState expected = URLSessionTaskState::running;
  // Only a running task moves to canceling; any other state stays as it is, but the worker's
  // `cancel` is posted either way.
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
  // The worker is built only after the session exists, since it takes `*session`.
  session->worker_ = std::make_unique<Worker>(*session);
  session->worker_->keepAlive = session;
  Worker* worker = session->worker_.get();
  // The thread starts last, once `keepAlive` is set, so `run` begins with a fully set-up worker.
  worker->thread = std::thread([worker] { worker->run(); });
  return session;
}

URLSession& URLSession::shared() {
  // The pointer is allocated once and never deleted, so the shared session is not destroyed at
  // program exit.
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
  // A no-op keeps `downloadCompletion_` non-empty, so `body` keeps the received data rather than
  // handing it to the delegate.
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
    // Copying the tasks first means the loop does not walk `active` while `cancel` runs.
    for (auto& [easy, task] : worker->active) running.push_back(task);
    for (auto& task : running) worker->cancel(task);
  });
  {
    // The cancelling closure is queued before `stopping` is set.
    std::lock_guard lock(worker->mutex);
    worker->stopping = true;
  }
  worker->wake();
}

void URLSession::finishTasksAndInvalidate() {
  Worker* worker = worker_.get();
  {
    std::lock_guard lock(worker->mutex);
    // Unlike `invalidateAndCancel`, this posts no cancellation; it only sets the flag and wakes
    // the worker.
    worker->finishing = true;
  }
  worker->wake();
}

}  // namespace platform
