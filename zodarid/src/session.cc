/*
 * Runs HTTP requests as data tasks on a platform URL session and turns their outcome into
 * TaskResponse records. Each SessionTask is registered with the session's SessionDelegate under
 * its task identifier before it is resumed, so every delegate callback can find it. The callbacks
 * pass headers on and gather the body and metrics into the task's Delivery. On completion, the
 * delegate removes the task and calls its completion handler, which sendTaskSteps() sets to post
 * the result to the caller's queue, where makeTaskResponse() checks it.
 */
#include "OrvantaZodaRid/session.h"

#include "OrvantaZodaRid/wrappers.h"
#include "adapted_request.h"
#include "session_delegate.h"

namespace zodarid {

// ---- records ----

TaskResponse TaskResponseAccess::failure(NetworkingError error) {
  TaskResponse record;
  record.error_ = std::move(error);
  return record;
}

TaskResponse TaskResponseAccess::makeTaskResponse(SessionTaskResult result) {
  using Reason = NetworkingError::ResponseErrorReason;
  // Checks run in order: transport error, then non-HTTP response, then status outside 200 to 299.
  // Only a response passing all three keeps its data, response and metrics.
  if (result.error) {
    return failure(NetworkingError::responseError(Reason::urlSessionError(*result.error)));
  }
  auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(result.response);
  if (!http) return failure(NetworkingError::responseError(Reason::nonHTTPURLResponse()));
  // For example, 199 - 200 wraps to a huge unsigned value and 300 gives 100, so both are rejected;
  // 200 gives 0 and 299 gives 99, so both pass.
  const int status = http->statusCode();
  // s - 200 taken unsigned is at most 99 exactly for 200...299.
  if (static_cast<unsigned>(status - 200) > 99u) {
    return failure(NetworkingError::responseError(Reason::invalidHTTPStatus(status)));
  }
  TaskResponse record;
  record.data_ = std::move(result.data);
  record.response_ = std::move(http);
  record.metrics_ = std::move(result.metrics);
  return record;
}

// ---- the delegate ----

void SessionDelegate::registerTask(std::shared_ptr<SessionTask> task) {
  // The identifier is read before locking; a second task with the same identifier replaces the
  // first entry.
  const std::uint64_t identifier = SessionAccess::dataTask(*task).taskIdentifier();
  std::lock_guard guard(lock_);
  tasks_[identifier] = std::move(task);
}

std::vector<std::shared_ptr<SessionTask>> SessionDelegate::tasks() const {
  std::lock_guard guard(lock_);
  // A copy is returned so callers can walk the list and cancel tasks without holding the
  // delegate's lock.
  std::vector<std::shared_ptr<SessionTask>> copy;
  copy.reserve(tasks_.size());
  for (const auto& [identifier, task] : tasks_) copy.push_back(task);
  return copy;
}

std::size_t SessionDelegate::taskCount() const {
  std::lock_guard guard(lock_);
  return tasks_.size();
}

std::shared_ptr<SessionTask> SessionDelegate::find(std::uint64_t identifier) const {
  std::lock_guard guard(lock_);
  auto found = tasks_.find(identifier);
  // The shared pointer keeps the task alive after the lock is released, even if completion removes
  // its entry meanwhile.
  return found == tasks_.end() ? nullptr : found->second;
}

void SessionDelegate::didReceiveResponse(
    platform::URLSession&, platform::URLSessionDataTask& task,
    const platform::URLResponsePtr& response,
    std::function<void(platform::URLSessionResponseDisposition)> completionHandler) {
  auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(response);
  if (!http) {
    // Only HTTP is spoken here: the task ends with the platform's cancellation error.
    completionHandler(platform::URLSessionResponseDisposition::cancel);
    return;
  }
  if (auto sessionTask = find(task.taskIdentifier())) {
    // The header handler runs before the response is allowed to continue; the handler set by
    // sendTaskSteps() only posts to the caller's queue.
    auto& headerHandler = SessionAccess::delivery(*sessionTask).headerHandler;
    if (headerHandler) headerHandler(std::move(http));
  }
  completionHandler(platform::URLSessionResponseDisposition::allow);
}

void SessionDelegate::didReceiveData(platform::URLSession&, platform::URLSessionDataTask& task,
                                     const platform::Data& data) {
  if (auto sessionTask = find(task.taskIdentifier())) {
    auto& body = SessionAccess::delivery(*sessionTask).result.data;
    // Each piece is appended in arrival order, so the body grows across calls until completion.
    body.insert(body.end(), data.begin(), data.end());
  }
}

void SessionDelegate::didFinishCollectingMetrics(
    platform::URLSession&, platform::URLSessionDataTask& task,
    const std::shared_ptr<const platform::URLSessionTaskMetrics>& metrics) {
  if (auto sessionTask = find(task.taskIdentifier())) {
    SessionAccess::delivery(*sessionTask).result.metrics = metrics;
  }
}

void SessionDelegate::didCompleteWithError(platform::URLSession&,
                                           platform::URLSessionDataTask& task,
                                           const std::optional<platform::Error>& error) {
  std::shared_ptr<SessionTask> sessionTask;
  {
    std::lock_guard guard(lock_);
    auto found = tasks_.find(task.taskIdentifier());
    // Removing the entry under the lock means the completion for an identifier is delivered at
    // most once; an unknown or already finished task is ignored.
    if (found == tasks_.end()) return;
    sessionTask = std::move(found->second);
    tasks_.erase(found);
  }
  auto& delivery = SessionAccess::delivery(*sessionTask);
  // The response is taken from the platform task at completion, not from didReceiveResponse.
  delivery.result.response = task.response();
  delivery.result.error = error;
  // The task is finished: its collected result is handed over, not copied.
  if (delivery.completionHandler) {
    delivery.completionHandler(std::move(delivery.result), std::move(sessionTask));
  }
}

// ---- tasks ----

SessionTask::SessionTask(std::shared_ptr<platform::URLSession> session,
                         platform::URLRequest request)
    : request_(std::move(request)),
      session_(std::move(session)),
      task_(session_->dataTask(request_)),
      delivery_(std::make_unique<Delivery>()) {}

SessionTask::~SessionTask() = default;

bool SessionTask::isCancelled() const {
  std::lock_guard guard(lock_);
  return isCancelled_;
}

void SessionTask::cancel() {
  {
    std::lock_guard guard(lock_);
    // The flag is set under the lock, which is released before the platform task is cancelled.
    isCancelled_ = true;
  }
  task_->cancel();
}

// ---- the session ----

SessionDelegate& SessionAccess::delegate(const Session& session) {
  return static_cast<SessionDelegate&>(*session.delegate_);
}

Session& Session::shared() {
  // Kept for the life of the process (never destroyed, so exit does not wait for its tasks).
  static Session* session = new Session(platform::URLSessionConfiguration::defaultConfiguration());
  return *session;
}

Session::Session(platform::URLSessionConfiguration configuration)
    : delegate_(std::make_shared<SessionDelegate>()),
      session_(platform::URLSession::make(std::move(configuration), delegate_)) {}

// Running tasks are left to finish before the session is invalidated.
Session::~Session() { session_->finishTasksAndInvalidate(); }

void Session::cancelAll() {
  // The loop works on a copy, so tasks that finish meanwhile do not disturb it.
  for (const auto& task : SessionAccess::delegate(*this).tasks()) task->cancel();
}

void Session::get(std::string_view urlString) { getTask(urlString); }

std::shared_ptr<SessionTask> Session::getTask(std::string_view urlString) {
  std::optional<platform::URL> url = platform::URL::string(urlString);
  // A URL string that does not parse gives nullptr and registers nothing.
  if (!url) return nullptr;
  // The local cache is ignored, and the request times out after 60 seconds.
  platform::URLRequest request(std::move(*url),
                               platform::URLRequestCachePolicy::reloadIgnoringLocalCacheData, 60);
  request.httpMethod = "GET";
  // No handlers are set, so at completion the Delivery is empty and nothing is called.
  std::shared_ptr<SessionTask> task(new SessionTask(session_, std::move(request)));
  // The task is registered before resume so that the first delegate callback finds it.
  SessionAccess::delegate(*this).registerTask(task);
  task->task_->resume();
  return task;
}

void Session::send(const Request& request, platform::DispatchQueue& callbackQueue,
                   HeaderHandler headerHandler, Completion completion) {
  sendTask(request, callbackQueue, std::move(headerHandler), std::move(completion));
}

std::shared_ptr<SessionTask> Session::sendTask(const Request& request,
                                               platform::DispatchQueue& callbackQueue,
                                               HeaderHandler headerHandler, Completion completion) {
  return sendTaskSteps(request, callbackQueue, std::move(headerHandler), std::move(completion));
}

std::shared_ptr<SessionTask> Session::sendTaskSteps(const Request& request,
                                                    platform::DispatchQueue& callbackQueue,
                                                    HeaderHandler headerHandler,
                                                    Completion completion) {
  const auto queue = ovx(callbackQueue);
  Result<platform::URLRequest, AnyError> built = AdaptedRequest(request).makeURLRequest();
  if (!built) {
    // A request that cannot be built is still reported through completion, asynchronously on the
    // caller's queue, while the caller gets nullptr at once.
    if (completion) {
      queue.safeAsync([completion = std::move(completion),
                       record = TaskResponseAccess::failure(NetworkingError::from(
                           built.error()))]() mutable { completion(std::move(record)); });
    }
    return nullptr;
  }
  std::shared_ptr<SessionTask> task(new SessionTask(session_, std::move(built).value()));
  if (headerHandler) {
    // The header handler is wrapped so the user's handler runs on the caller's queue; each post
    // captures its own copy of it.
    task->delivery_->headerHandler =
        [queue, headerHandler = std::move(headerHandler)](
            std::shared_ptr<const platform::HTTPURLResponse> response) {
          queue.safeAsync(
              [headerHandler, response = std::move(response)] { headerHandler(response); });
        };
  }
  // Runs once, on the session's thread: the record is made, and the task let go, on the caller's
  // queue, which keeps that thread free for the transfers.
  task->delivery_->completionHandler = [queue, completion = std::move(completion)](
                                           SessionTaskResult result,
                                           std::shared_ptr<SessionTask> finished) mutable {
    // Without a completion the result is dropped here, and the finished task is released on the
    // session's thread.
    if (!completion) return;
    queue.safeAsync([completion = std::move(completion), result = std::move(result),
                     finished = std::move(finished)]() mutable {
      completion(TaskResponseAccess::makeTaskResponse(std::move(result)));
      finished.reset();
    });
  };
  // Both handlers are set before the task is registered and resumed, so no callback sees a
  // half-filled Delivery.
  SessionAccess::delegate(*this).registerTask(task);
  task->task_->resume();
  return task;
}

}  // namespace zodarid
