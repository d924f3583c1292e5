// Links the installed kit and uses a little of each header family.
#include <OrvantaZodaRid/async_task_serial_queue.h>
#include <OrvantaZodaRid/device_utils.h>
#include <OrvantaZodaRid/json.h>
#include <OrvantaZodaRid/logger_manager.h>
#include <OrvantaZodaRid/network_monitor.h>
#include <OrvantaZodaRid/screen_utils.h>
#include <OrvantaZodaRid/session.h>
#include <OrvantaZodaRid/session_async.h>
#include <OrvantaZodaRid/task_metrics.h>
#include <OrvantaZodaRid/ui_wrappers.h>

#include <cstdio>
#include <string>

int main() {
  // A flags value of 0 asks for default parsing; value<bool> would give false for a missing key,
  // so `flag` proves both the parse and the read.
  auto parsed = zodarid::JSONUtils::parseJSON(std::string_view(R"({"a":true})"), 0);
  const bool flag = parsed && parsed.value().value<bool>("a");
  const auto error = zodarid::NetworkingError::responseError(
      zodarid::NetworkingError::ResponseErrorReason::invalidHTTPStatus(404));
  // A task identifier that is empty is refused with a null task.
  const bool refused = zodarid::Session::shared().getTask("") == nullptr;
  auto queue = zodarid::AsyncTaskSerialQueue::make();
  int ran = 0;
  // The task calls its completion after counting; `ok` requires `ran` to be 1 by the time it is
  // computed.
  queue->enqueue([&](zodarid::AsyncTaskSerialQueue::Completion completion) {
    ++ran;
    completion();
  });
  // The shared monitor's status is expected to equal the status whose raw value is "unset".
  const bool monitorReady =
      zodarid::NetworkMonitor::shared().status() == zodarid::NetworkStatusFromRaw("unset");
  int built = 0;
  const auto logger = zodarid::LoggerManager::logger("consumer");
  logger->config([](zodarid::LogConfig& config) { config.logLevel = zodarid::LogLevel::warn; });
  logger->info([&] { return std::to_string(++built); });  // below the level: never built
  // The device and screen facts must be positive, the digest must match the known value for "abc",
  // and this bare process must have no key window.
  const bool facts = zodarid::DeviceUtils::ram() > 0 && zodarid::ScreenUtils::scale() > 0 &&
                     zodarid::ovx(std::string("abc")).md5() == "900150983cd24fb0d6963f7d28e17f72" &&
                     zodarid::ovx_t<platform::UIWindow>::keyWindow() == nullptr;
  const bool ok = flag && refused && built == 0 && facts && error.errorCode() == 2004 && ran == 1 &&
                  monitorReady &&
                  zodarid::networkProtocolName(platform::URLSessionTaskMetrics{}) == "unknown";
  // Prints a single verdict line and exits with 0 only when every check passed.
  std::puts(ok ? "consumer ok" : "consumer FAILED");
  return ok ? 0 : 1;
}
