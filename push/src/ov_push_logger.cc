/*
 * Keeps an in-memory text of kit messages, guarded by one mutex, plus a lock-free on/off switch.
 * write appends each message followed by a blank line and copies the registered added-handler
 * under the lock. It calls that handler only after releasing the lock, so the handler may call
 * allLog without deadlocking, and then mirrors the message to the system log at debug level.
 * writeEvent formats an event name with its parameters merged with the SDK version.
 */
#include "OrvantaPushKit/ov_push_logger.h"

#include <atomic>
#include <mutex>

#include "platform/foundation/bundle.h"
#include "platform/foundation/description.h"
#include "platform/oslog/os_log.h"

namespace pushkit {

namespace {

// The switch is read without the lock on every message.
std::atomic<bool> gEnabled{false};

struct Log {
  std::mutex mutex;  // guards text and handler
  std::string text;
  std::function<void()> handler;
};

Log& log() {
  // Allocated once and never freed, so the log remains usable during static destruction.
  static auto* instance = new Log;
  return *instance;
}

}  // namespace

// Relaxed ordering suffices because the flag guards no other data.
bool OVPushLogger::isEnabled() { return gEnabled.load(std::memory_order_relaxed); }

void OVPushLogger::setIsEnabled(bool enabled) {
  gEnabled.store(enabled, std::memory_order_relaxed);
}

std::string OVPushLogger::allLog() {
  std::lock_guard lock(log().mutex);
  return log().text;
}

void OVPushLogger::setAllLog(std::string text) {
  std::lock_guard lock(log().mutex);
  log().text = std::move(text);
}

std::function<void()> OVPushLogger::logAddedHandler() {
  std::lock_guard lock(log().mutex);
  return log().handler;
}

void OVPushLogger::setLogAddedHandler(std::function<void()> handler) {
  std::lock_guard lock(log().mutex);
  log().handler = std::move(handler);
}

void OVPushLogger::write(std::string message) {
  std::function<void()> handler;
  {
    std::lock_guard lock(log().mutex);
    log().text += message;
    log().text += "\n\n";
    handler = log().handler;
  }
  if (handler) handler();
  platform::OSLog(platform::Bundle::main().bundleIdentifier(), "OVPush")
      .log(platform::OSLogType::debug, "[OVPush]: " + message);
}

void OVPushLogger::writeEvent(PushEventName name, platform::Dictionary parameters) {
  write("[Event] Name: " + std::string(rawValue(name)) +
        ", Parameters: " + platform::description(mergeSDKVersion(std::move(parameters))));
}

}  // namespace pushkit
