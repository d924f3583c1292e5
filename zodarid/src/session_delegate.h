// Kit-internal: the session's delegate, its table of running tasks, and the record builder.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "OrvantaZodaRid/session.h"

namespace zodarid {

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
