// The push kit's facade: the one object through which the host app drives the kit.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "OrvantaPushKit/authorization.h"
#include "OrvantaPushKit/push_delegate.h"
#include "OrvantaPushKit/push_events.h"
#include "platform/foundation/value.h"

namespace pushkit {

// Forwards the host app's calls to the parts that do the work. The host app is expected to call
// it on the main thread, initialize() first; the process-wide values it writes (delegate,
// credentials) are guarded, so calls from other threads are safe but not ordered.
class OVPush {
 public:
  // The kit version, "1.9.3.0".
  static constexpr const char* sdkVersion = kSDKVersion;

  // The one instance, created on first use.
  static OVPush& shared();

  OVPush();
  virtual ~OVPush();
  OVPush(const OVPush&) = delete;
  OVPush& operator=(const OVPush&) = delete;

  // Stores the delegate (weakly: the host app keeps it alive) and the credentials (trimmed),
  // reports the live-activity permission when live activities are supported (system 17.2 or
  // later), sets the attribution sandbox to `isDebugMode`, and registers for remote
  // notifications; the device token comes back through registerAPNSToken(). May be called
  // again: each call replaces the delegate and the credentials.
  static void initialize(const std::string& productionId, const std::string& keyId,
                         const std::string& secret, bool isSupportLiveActivity, bool isDebugMode,
                         const std::shared_ptr<PushDelegate>& delegate);

  // The kit log's switch; off at start.
  static bool isLogEnabled();
  static void setIsLogEnabled(bool enabled);

  // A new user id (an absent one changes nothing) for registration.
  virtual void updateLUID(const std::optional<std::string>& luid);

  // Presents a new debug screen (LocalPushDebugViewController) modally, animated, over the top
  // controller of the key window's root view controller; nothing when there is no key window or
  // it has no root view controller. Main thread.
  virtual void showDebugger();

  // The push switch: true until switched off. Switching registers or deregisters the device.
  bool isPushEnabled() const;
  void setIsPushEnabled(bool enabled);

  // The device token from the system (or nothing), for registration.
  void registerAPNSToken(const std::optional<platform::Data>& deviceToken);

  // Notification permission; see Authorization for the queues the completions run on.
  void getAuthorizationStatus(Authorization::StatusCompletion completion);
  void canOpenAuthorization(Authorization::Options options,
                            Authorization::BoolCompletion completionHandler);
  void requestAuthorization(Authorization::Options options,
                            const std::optional<std::string>& position,
                            Authorization::RequestCompletion completionHandler);

  // The permission object, shared with engagement reporting.
  const std::shared_ptr<Authorization>& authorization() const { return authorization_; }

 private:
  const std::shared_ptr<Authorization> authorization_;
};

}  // namespace pushkit
