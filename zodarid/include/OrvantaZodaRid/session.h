// Sending requests: sessions, running tasks and the result record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "OrvantaZodaRid/networking_error.h"
#include "OrvantaZodaRid/request.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/urlsession/task_metrics.h"
#include "platform/urlsession/url_request.h"
#include "platform/urlsession/url_session.h"

namespace zodarid {

struct SessionAccess;
struct TaskResponseAccess;

// The outcome of one request: a success (no error; data present, possibly empty; the HTTP
// response; the metrics as collected) or a failure (the error; data, response and metrics
// absent). Immutable value; safe to share between threads.
class TaskResponse {
 public:
  const std::optional<platform::Data>& data() const { return data_; }
  const std::shared_ptr<const platform::HTTPURLResponse>& response() const { return response_; }
  const std::optional<NetworkingError>& error() const { return error_; }
  const std::shared_ptr<const platform::URLSessionTaskMetrics>& metrics() const { return metrics_; }

 private:
  friend struct TaskResponseAccess;
  TaskResponse() = default;

  std::optional<platform::Data> data_;
  std::shared_ptr<const platform::HTTPURLResponse> response_;
  std::optional<NetworkingError> error_;
  std::shared_ptr<const platform::URLSessionTaskMetrics> metrics_;
};

// One running request of a Session. request(), isCancelled() and cancel() are safe from any
// thread; the rest is the session's own.
class SessionTask {
 public:
  // Drops what the task collected and its handlers; the transfer itself is the session's.
  ~SessionTask();
  SessionTask(const SessionTask&) = delete;
  SessionTask& operator=(const SessionTask&) = delete;

  // The finished platform request the task sends.
  const platform::URLRequest& request() const { return request_; }
  // Whether cancel() or the session's cancelAll() was called (informational only).
  bool isCancelled() const;
  // Marks the task cancelled and cancels the transfer. The task still completes, with the
  // platform's cancellation error.
  void cancel();

 private:
  friend class Session;
  friend struct SessionAccess;
  // What the session's delegate collects for the task and hands on (kit-internal).
  struct Delivery;
  SessionTask(std::shared_ptr<platform::URLSession> session, platform::URLRequest request);

  const platform::URLRequest request_;
  const std::shared_ptr<platform::URLSession> session_;
  const std::shared_ptr<platform::URLSessionDataTask> task_;
  const std::unique_ptr<Delivery> delivery_;
  mutable std::mutex lock_;  // guards isCancelled_ only
  bool isCancelled_ = false;
};

// Sends requests over one platform URL session and hands each outcome to a queue of the caller's
// choosing as one TaskResponse: success only for an HTTP status from 200 to 299. All delegate
// work runs on the platform session's worker thread; handlers reach the caller's queue by the
// callback-queue rule (see OVComponentWrapper::safeAsync). All operations are safe from any
// thread. A session's running tasks finish and deliver even after the Session is destroyed.
class Session {
 public:
  using HeaderHandler = std::function<void(std::shared_ptr<const platform::HTTPURLResponse>)>;
  using Completion = std::function<void(TaskResponse)>;

  // The process-wide session with the default configuration, made on first use.
  static Session& shared();

  // A session over a new platform URL session with `configuration` and its own delegate.
  explicit Session(platform::URLSessionConfiguration configuration);
  // Lets the running tasks finish and deliver, then releases the platform session.
  virtual ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Cancels every running task; each still completes, with the cancellation error.
  virtual void cancelAll();
  // getTask(urlString), with the task dropped.
  virtual void get(std::string_view urlString);
  // A plain GET of `urlString` (no adapters: no User-Agent of the kit, no headers), collected and
  // dropped with nothing called back; nullptr (and nothing sent) when the URL parser rejects it.
  virtual std::shared_ptr<SessionTask> getTask(std::string_view urlString);
  // sendTask(...), with the task dropped.
  virtual void send(const Request& request, platform::DispatchQueue& callbackQueue,
                    HeaderHandler headerHandler, Completion completion);
  // Builds the platform request from `request` on the calling thread and sends it. The header
  // handler (optional) gets the HTTP response before the completion (optional) gets the record,
  // both on `callbackQueue` by the callback-queue rule. When building fails, the completion gets
  // the failure record (inline when callbackQueue is the main queue and the caller is the main
  // thread) and this returns nullptr with nothing sent.
  virtual std::shared_ptr<SessionTask> sendTask(const Request& request,
                                                platform::DispatchQueue& callbackQueue,
                                                HeaderHandler headerHandler, Completion completion);

  // The platform URL session.
  const std::shared_ptr<platform::URLSession>& session() const { return session_; }

 private:
  friend struct SessionAccess;
  // The sending steps of sendTask, which the awaitable operations use directly.
  std::shared_ptr<SessionTask> sendTaskSteps(const Request& request,
                                             platform::DispatchQueue& callbackQueue,
                                             HeaderHandler headerHandler, Completion completion);

  // The kit's delegate of the platform session, which keeps the running tasks.
  std::shared_ptr<platform::URLSessionDataDelegate> delegate_;
  std::shared_ptr<platform::URLSession> session_;
};

}  // namespace zodarid
