// How a transfer reads its response: libcurl's header and body callbacks, the response handed
// to the delegate, and the delegate's answer.
#include <exception>

#include "platform/foundation/bundle.h"
#include "platform/oslog/os_log.h"
#include "platform/urlsession/session_worker.h"

namespace platform {

namespace {

// Reports what went wrong inside a libcurl callback, where no exception may pass.
void logCallbackFailure(const char* where, const char* what) {
  OSLog log(Bundle::main().bundleIdentifier(), "URLSession");
  log.log(OSLogType::error, std::string("URL session ") + where + " failed: " + what);
}

}  // namespace

// libcurl calls the two callbacks below on the worker thread. No exception may pass back through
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

void URLSession::Worker::failOverLimit(URLSessionDataTask& task) {
  auto& t = *task.transfer_;
  t.failure = Error::urlError(NSURLErrorDataLengthExceedsMaximum, t.currentURL.absoluteString());
}

size_t URLSession::Worker::header(URLSessionDataTask& task, std::string_view line) {
  auto& t = *task.transfer_;
  t.markActivity();
  if (!t.times.firstResponseByteAt) {
    t.times.firstResponseByteAt = monotonicNow() - t.monotonicStart;
  }
  switch (t.response.readHeaderLine(line)) {
    case ResponseReader::HeaderLine::tooLong:
      t.failure = Error::urlError(NSURLErrorBadServerResponse, t.currentURL.absoluteString());
      return 0;  // anything but the length given stops the transfer
    case ResponseReader::HeaderLine::kept:
    case ResponseReader::HeaderLine::interimEnd:
      return line.size();
    case ResponseReader::HeaderLine::finalEnd:
      break;
  }
  if (t.response.redirects()) return line.size();
  // The response is complete once its header block is: the delegate hears of it now (once,
  // whatever trailer fields follow a chunked body), whether or when a body follows.
  if (!t.responseDelivered) deliverResponse(task);
  if (t.disposition->load() == Disposition::cancel) return 0;
  if (!t.response.bodyFollows(t.method)) return line.size();
  // A body announced over the limit is refused before any of it is read.
  curl_off_t announced = -1;
  curl_easy_getinfo(t.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (ResponseReader::exceeds(announced, task.request_.bodyLengthLimit)) {
    failOverLimit(task);
    return 0;
  }
  return line.size();
}

size_t URLSession::Worker::body(URLSessionDataTask& task, const char* buffer, size_t length) {
  auto& t = *task.transfer_;
  t.markActivity();
  if (t.response.redirects()) return length;  // the body of a redirect is not the task's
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
  switch (t.response.readBody(length, task.request_.bodyLengthLimit)) {
    case ResponseReader::BodyPiece::skip:
      return length;
    case ResponseReader::BodyPiece::overLimit:
      failOverLimit(task);
      return CURL_WRITEFUNC_ERROR;
    case ResponseReader::BodyPiece::take:
      break;
  }
  if (task.downloadCompletion_ || task.completion_ || !session.delegate_) {
    if (!t.response.keep(buffer, length)) {
      t.failure = Error::urlError(NSURLErrorCannotWriteToFile, t.currentURL.absoluteString());
      return CURL_WRITEFUNC_ERROR;
    }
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
        t.currentURL, t.response.headers().value("Content-Type").value_or(""), expected);
  } else {
    // The fields go to the response: nothing reads them from the reader once it is delivered.
    response = std::make_shared<HTTPURLResponse>(t.currentURL, t.response.status(),
                                                 t.response.takeHeaders());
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
    finish(task, Error::urlError(NSURLErrorCancelled, task->request_.url.absoluteString()));
  } else if (decision == Disposition::allow) {
    if (t.awaitingDispositionToFinish) {
      finish(task, std::nullopt);
    } else if (t.paused) {
      t.paused = false;
      // The idle time starts again: the wait for the answer was not the peer's.
      t.markActivity();
      watchIdleDeadline(t.idleDeadline());
      curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);
    }
  }
}

}  // namespace platform
