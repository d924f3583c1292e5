// The facade's live-activity operations, on the concurrency runtime.
#include <asio/co_spawn.hpp>
#include <exception>
#include <string>

#include "OrvantaPushKit/live_activity_attributes.h"
#include "OrvantaPushKit/ov_push.h"
#include "OrvantaPushKit/ov_push_logger.h"
#include "OrvantaPushKit/token_manager.h"
#include "platform/activitykit/activity.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/text.h"
#include "platform/oslog/os_log.h"

namespace pushkit {

namespace {

using LiveActivity = platform::Activity<LiveActivityAttributes>;

bool liveActivitiesAvailable() {
  return platform::DeviceProfile::current().systemVersionAtLeast(17, 2);
}

asio::awaitable<void> endAllActivities() {
  for (const auto& activity : LiveActivity::activities()) {
    co_await activity->end(std::nullopt, platform::ActivityUIDismissalPolicy::immediate());
  }
}

asio::awaitable<void> registerTokens(platform::PushTokenUpdates updates) {
  std::string last;
  while (auto token = co_await updates.next()) {
    std::string text = platform::hexString(*token);
    OVPushLogger::addLog([&] {
      const std::string& bundle = platform::Bundle::main().bundleIdentifier();
      return "启动令牌上报结果：old  pushToStartToken: " + text +
             ", BundleID: " + (bundle.empty() ? std::string("nil") : bundle);
    });
    if (text == last) continue;
    platform::DispatchQueue::main().async(
        [text] { TokenManager::shared().registerLiveActivityToken(text); });
    last = std::move(text);
  }
}

// The completion of a detached live-activity task: a task that ended by an exception (memory ran
// out, the runtime failed) says so in the system log instead of vanishing.
auto logFailureOf(const char* task) {
  return [task](std::exception_ptr failure) {
    if (!failure) return;
    std::string why = "unknown exception";
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
    platform::OSLog(platform::Bundle::main().bundleIdentifier(), "OVPush")
        .log(platform::OSLogType::error, std::string(task) + " stopped: " + why);
  };
}

}  // namespace

void OVPush::closeActivity() {
  if (!liveActivitiesAvailable()) return;
  asio::co_spawn(platform::globalExecutor(), endAllActivities(),
                 logFailureOf("Ending the live activities"));
}

void OVPush::observeActivityToken() {
  if (!liveActivitiesAvailable()) return;
  // The sequence opens now, so no token that arrives after this call is missed.
  asio::co_spawn(platform::globalExecutor(),
                 registerTokens(LiveActivity::pushToStartTokenUpdates()),
                 logFailureOf("Observing the push-to-start tokens"));
}

}  // namespace pushkit
