// URL sessions and data tasks on libcurl: one worker thread per session.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/error.h"
#include "platform/urlsession/task_metrics.h"
#include "platform/urlsession/url_request.h"

namespace platform {

// Session-wide settings.
struct URLSessionConfiguration {
  static URLSessionConfiguration defaultConfiguration() { return {}; }

  // Idle time-out of a request whose own time-out is not shorter (URLRequest::timeoutInterval);
  // not positive: no limit.
  double timeoutIntervalForRequest = 60;
  // Longest time a whole task may take.
  double timeoutIntervalForResource = 7 * 24 * 3600;
  // Header fields added to every request that does not set them itself.
  HTTPHeaders httpAdditionalHeaders;
  int httpMaximumConnectionsPerHost = 6;
  // Test seam: reports every response as a plain (non-HTTP) URL response, as a session speaking
  // another protocol would. libcurl here speaks only HTTP.
  bool reportsNonHTTPResponsesForTesting = false;
};

class URLSession;
class URLSessionDataTask;

enum class URLSessionResponseDisposition { cancel = 0, allow = 1 };

// Receives a session's task events. All calls of one session come one at a time, in order, on the
// session's worker thread (its delegate queue); implementations need no locking for that.
class URLSessionDataDelegate {
 public:
  virtual ~URLSessionDataDelegate() = default;
  // The final response arrived. Call `completionHandler` (now or later, from any thread) to go on
  // (allow) or to end the task with the cancellation error (cancel). Default: allow.
  virtual void didReceiveResponse(
      URLSession& session, URLSessionDataTask& task, const URLResponsePtr& response,
      std::function<void(URLSessionResponseDisposition)> completionHandler);
  // A chunk of the body arrived.
  virtual void didReceiveData(URLSession& session, URLSessionDataTask& task, const Data& data);
  // The task collected its timings; comes just before didCompleteWithError.
  virtual void didFinishCollectingMetrics(
      URLSession& session, URLSessionDataTask& task,
      const std::shared_ptr<const URLSessionTaskMetrics>& metrics);
  // The task ended, with the transport error when it failed.
  virtual void didCompleteWithError(URLSession& session, URLSessionDataTask& task,
                                    const std::optional<Error>& error);
};

// Called once when a task made with a completion handler ends: the body (absent on error, else
// present and possibly empty), the response, and the error.
using DataTaskCompletion =
    std::function<void(std::optional<Data>, URLResponsePtr, std::optional<Error>)>;

// Called once when a download task ends: the file holding the body (present exactly when there is
// no error, also for an HTTP error status; possibly empty), the response, and the error. The file
// lives in the app's temporary folder and is removed when the call returns: move it to keep it.
using DownloadTaskCompletion =
    std::function<void(std::optional<URL>, URLResponsePtr, std::optional<Error>)>;

enum class URLSessionTaskState { running = 0, suspended = 1, canceling = 2, completed = 3 };

// One request of a session (a data task, or a download task whose body goes to a file as it
// arrives, so memory stays bounded whatever the size). Starts suspended; resume() starts it,
// cancel() ends it with the cancellation error. resume(), cancel() and the readers are safe from
// any thread.
class URLSessionDataTask : public std::enable_shared_from_this<URLSessionDataTask> {
 public:
  ~URLSessionDataTask();
  URLSessionDataTask(const URLSessionDataTask&) = delete;
  URLSessionDataTask& operator=(const URLSessionDataTask&) = delete;

  // Unique within its session, from 1 up.
  std::uint64_t taskIdentifier() const { return identifier_; }
  const URLRequest& originalRequest() const { return request_; }
  URLSessionTaskState state() const { return state_.load(); }
  // The final response once it arrived, else nullptr.
  URLResponsePtr response() const;
  // The transport error once the task ended with one.
  std::optional<Error> error() const;

  // Starts the transfer; does nothing unless the task is suspended.
  void resume();
  // Ends the task with NSURLErrorCancelled unless it already completed.
  void cancel();

 private:
  friend class URLSession;
  struct Transfer;
  URLSessionDataTask(std::shared_ptr<URLSession> session, std::uint64_t identifier,
                     URLRequest request, DataTaskCompletion completion,
                     DownloadTaskCompletion downloadCompletion = nullptr);
  bool reportsThroughCompletion() const { return completion_ || downloadCompletion_; }

  std::shared_ptr<URLSession> session_;
  const std::uint64_t identifier_;
  const URLRequest request_;
  DataTaskCompletion completion_;
  DownloadTaskCompletion downloadCompletion_;
  std::atomic<URLSessionTaskState> state_{URLSessionTaskState::suspended};
  mutable std::mutex mutex_;  // guards response_ and error_
  URLResponsePtr response_;
  std::optional<Error> error_;
  std::unique_ptr<Transfer> transfer_;  // worker thread only
};

// Runs data tasks over HTTP and HTTPS (the only schemes it speaks, for requests and redirects).
// Each session has one worker thread that drives its transfers and makes every delegate call and
// completion call. A session keeps itself and its delegate alive until invalidateAndCancel().
// Requests go through the proxies the environment names (http_proxy, https_proxy, all_proxy and
// no_proxy, as libcurl reads them) as they were when the session was made.
// All operations are safe from any thread.
class URLSession : public std::enable_shared_from_this<URLSession> {
 public:
  // The process-wide session with the default configuration and no delegate.
  static URLSession& shared();
  // A new session. The delegate is held strongly.
  static std::shared_ptr<URLSession> make(
      URLSessionConfiguration configuration,
      std::shared_ptr<URLSessionDataDelegate> delegate = nullptr);
  ~URLSession();
  URLSession(const URLSession&) = delete;
  URLSession& operator=(const URLSession&) = delete;

  // A suspended task whose events go to the delegate.
  std::shared_ptr<URLSessionDataTask> dataTask(URLRequest request);
  // A suspended task that reports only through `completion` (the delegate still gets metrics).
  std::shared_ptr<URLSessionDataTask> dataTask(URLRequest request, DataTaskCompletion completion);
  std::shared_ptr<URLSessionDataTask> dataTask(const URL& url, DataTaskCompletion completion);
  // A suspended task that writes the body to a new file as it arrives and reports only through
  // `completion` (the delegate still gets metrics). The file has no name until the task
  // succeeds, so a transfer that fails, or a process that dies, leaves nothing behind.
  std::shared_ptr<URLSessionDataTask> downloadTask(URLRequest request,
                                                   DownloadTaskCompletion completion);

  const URLSessionConfiguration& configuration() const { return configuration_; }
  const std::shared_ptr<URLSessionDataDelegate>& delegate() const { return delegate_; }
  // Whether the caller is this session's worker thread.
  bool isDelegateThread() const;

  // Cancels every task and stops the worker once they have reported; tasks resumed afterwards
  // never run.
  void invalidateAndCancel();
  // Lets the tasks already resumed run to their end, then stops the worker and releases the
  // session; tasks resumed afterwards never run.
  void finishTasksAndInvalidate();

 private:
  friend class URLSessionDataTask;
  struct Worker;
  URLSession(URLSessionConfiguration configuration,
             std::shared_ptr<URLSessionDataDelegate> delegate);

  const URLSessionConfiguration configuration_;
  const std::shared_ptr<URLSessionDataDelegate> delegate_;
  std::shared_ptr<URLSessionDataTask> makeTask(URLRequest request, DataTaskCompletion completion,
                                               DownloadTaskCompletion downloadCompletion);

  std::atomic<std::uint64_t> nextIdentifier_{1};
  std::unique_ptr<Worker> worker_;
};

}  // namespace platform
