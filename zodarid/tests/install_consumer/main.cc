// Links the installed kit and uses a little of each header family.
#include <OrvantaZodaRid/async_task_serial_queue.h>
#include <OrvantaZodaRid/json.h>
#include <OrvantaZodaRid/network_monitor.h>
#include <OrvantaZodaRid/session.h>
#include <OrvantaZodaRid/session_async.h>
#include <OrvantaZodaRid/task_metrics.h>

#include <cstdio>

int main() {
  auto parsed = zodarid::JSONUtils::parseJSON(std::string_view(R"({"a":true})"), 0);
  const bool flag = parsed && parsed.value().value<bool>("a");
  const auto error = zodarid::NetworkingError::responseError(
      zodarid::NetworkingError::ResponseErrorReason::invalidHTTPStatus(404));
  const bool refused = zodarid::Session::shared().getTask("") == nullptr;
  auto queue = zodarid::AsyncTaskSerialQueue::make();
  int ran = 0;
  queue->enqueue([&](zodarid::AsyncTaskSerialQueue::Completion completion) {
    ++ran;
    completion();
  });
  const bool monitorReady =
      zodarid::NetworkMonitor::shared().status() == zodarid::NetworkStatusFromRaw("unset");
  const bool ok = flag && refused && error.errorCode() == 2004 && ran == 1 && monitorReady &&
                  zodarid::networkProtocolName(platform::URLSessionTaskMetrics{}) == "unknown";
  std::puts(ok ? "consumer ok" : "consumer FAILED");
  return ok ? 0 : 1;
}
