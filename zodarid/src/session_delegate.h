// Kit-internal: the session's delegate, its table of running tasks, what it collects per task,
// and the record builder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "OrvantaZodaRid/session.h"

namespace zodarid {

// What the session's delegate collects for one task: the body (never absent), the response, the
// transport error and the metrics. Written only on the session's delegate thread.
struct SessionTaskResult {
  platform::Data data;
  platform::URLResponsePtr response;
  std::optional<platform::Error> error;
  std::shared_ptr<const platform::URLSessionTaskMetrics> metrics;
};

// A task's collected result and its handlers, set before the task is resumed and then used only
// on the session's delegate thread.
struct SessionTask::Delivery {
  using HeaderHandler = std::function<void(std::shared_ptr<const platform::HTTPURLResponse>)>;
  // Called once with the result and the finished task itself, so the caller's queue, not the
  // session's thread, lets the task go (and frees what it holds).
  using CompletionHandler = std::function<void(SessionTaskResult, std::shared_ptr<SessionTask>)>;

  SessionTaskResult result;
  HeaderHandler headerHandler;
  CompletionHandler completionHandler;
};

class SessionDelegate;

// Reaches a session's internals: its own sending steps (not an overriding sendTask of a derived
// class) and its delegate (for tests).
struct SessionAccess {
  static std::shared_ptr<SessionTask> sendTaskSteps(Session& session, const Request& request,
                                                    Session::Completion completion) {
    return session.sendTaskSteps(request, platform::DispatchQueue::main(), nullptr,
                                 std::move(completion));
  }
  static SessionDelegate& delegate(const Session& session);
  static SessionTask::Delivery& delivery(SessionTask& task) { return *task.delivery_; }
  static platform::URLSessionDataTask& dataTask(SessionTask& task) { return *task.task_; }
};

// Builds result records (TaskResponse has no public initialiser).
struct TaskResponseAccess {
  // The record for what the delegate collected: a transport error fails with urlSessionError; an
  // HTTP status from 200 to 299 succeeds with the data, response and metrics; any other status
  // fails with invalidHTTPStatus; no response or a non-HTTP one fails with nonHTTPURLResponse.
  static TaskResponse makeTaskResponse(SessionTaskResult result);
  // The failure record for `error` (data, response and metrics absent).
  static TaskResponse failure(NetworkingError error);
};

// Receives the platform session's delegate calls (all on its worker thread, one at a time) and
// keeps the running tasks by platform task identifier. The table is guarded by a lock that is
// never held while a handler runs; safe from any thread.
class SessionDelegate final : public platform::URLSessionDataDelegate {
 public:
  // Stores `task` under its data task's identifier, replacing a task with the same identifier.
  void registerTask(std::shared_ptr<SessionTask> task);
  // A copy of the table's tasks.
  std::vector<std::shared_ptr<SessionTask>> tasks() const;
  std::size_t taskCount() const;

  void didReceiveResponse(
      platform::URLSession& session, platform::URLSessionDataTask& task,
      const platform::URLResponsePtr& response,
      std::function<void(platform::URLSessionResponseDisposition)> completionHandler) override;
  void didReceiveData(platform::URLSession& session, platform::URLSessionDataTask& task,
                      const platform::Data& data) override;
  void didFinishCollectingMetrics(
      platform::URLSession& session, platform::URLSessionDataTask& task,
      const std::shared_ptr<const platform::URLSessionTaskMetrics>& metrics) override;
  void didCompleteWithError(platform::URLSession& session, platform::URLSessionDataTask& task,
                            const std::optional<platform::Error>& error) override;

 private:
  std::shared_ptr<SessionTask> find(std::uint64_t identifier) const;

  mutable std::mutex lock_;  // guards tasks_
  std::unordered_map<std::uint64_t, std::shared_ptr<SessionTask>> tasks_;
};

}  // namespace zodarid
