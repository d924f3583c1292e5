/*
 * Process-wide push facade: one instance that is allocated once and never freed, holding an
 * authorization object, an app-start manager created on first use, and a user tracker seeded from
 * the stored LUID, with the last two guarded by one mutex. initialize stores the delegate and the
 * credentials that signed backend requests later read. On system 17.2 or later it also reports
 * live-activity permission, then sets the uninstall sandbox flag and registers for remote
 * notifications. Most other methods forward to TokenManager, the logger, the persisted settings or
 * the authorization object.
 */
#include "OrvantaPushKit/ov_push.h"

#include "OrvantaPushKit/ov_push_logger.h"
#include "OrvantaPushKit/ov_push_persistent_data.h"
#include "OrvantaPushKit/ov_push_request.h"
#include "OrvantaPushKit/token_manager.h"
#include "platform/activitykit/activity_authorization.h"
#include "platform/attribution/attribution_client.h"
#include "platform/foundation/environment.h"
#include "platform/uikit/application.h"

namespace pushkit {

OVPush& OVPush::shared() {
  static auto* instance = new OVPush;
  return *instance;
}

OVPush::OVPush()
    : authorization_(Authorization::make()),
      userTracker_(
          PushUserTracker::make(OVPushPersistentData::string(OVPushPersistentData::kLuid))) {}

OVPush::~OVPush() = default;

void OVPush::initialize(const std::string& productionId, const std::string& keyId,
                        const std::string& secret, bool isSupportLiveActivity, bool isDebugMode,
                        const std::shared_ptr<PushDelegate>& delegate) {
  PushDelegateReference::set(delegate);
  PushCredentials::set(productionId, keyId, secret);
  OVPushLogger::addLog([&] { return "productionId: " + productionId; });

  // Both the caller's opt-in and system version 17.2 or later are required; otherwise the
  // live-activity flag is left unset and no permission event is sent.
  if (isSupportLiveActivity && platform::DeviceProfile::current().systemVersionAtLeast(17, 2)) {
    if (platform::ActivityAuthorizationInfo().areActivitiesEnabled()) {
      // The token manager is told live activities are on only when they are enabled; the
      // permission event below is sent either way.
      TokenManager::shared().setIsLiveActivityEnabled(true);
    }
    sendEvent(PushEventName::liveActivityPermission, liveActivityPermissionParameters());
  }

  // A true isDebugMode points uninstall tracking at the sandbox; false turns it off.
  platform::AttributionClient::shared()->setUseUninstallSandbox(isDebugMode);
  OVPushLogger::addLog([&] {
    return std::string("[Uninstall] configure: isDebugMode=") + (isDebugMode ? "true" : "false");
  });

  platform::UIApplication::shared().registerForRemoteNotifications();
}

bool OVPush::isLogEnabled() { return OVPushLogger::isEnabled(); }

void OVPush::setIsLogEnabled(bool enabled) { OVPushLogger::setIsEnabled(enabled); }

std::shared_ptr<AppStartManager> OVPush::appStartManager() {
  std::lock_guard lock(mutex_);
  // Created under the lock on first use, so concurrent callers share one manager; after
  // setAppStartManager, later calls return the replacement instead.
  if (!appStartManager_) appStartManager_ = AppStartManager::make(authorization_);
  return appStartManager_;
}

void OVPush::setAppStartManager(std::shared_ptr<AppStartManager> manager) {
  std::lock_guard lock(mutex_);
  appStartManager_ = std::move(manager);
}

// Returns a copy of the shared pointer taken under the lock, so the caller keeps its tracker alive
// even if setUserTracker swaps it meanwhile.
std::shared_ptr<PushUserTracker> OVPush::userTracker() const { return tracker(); }

std::shared_ptr<PushUserTracker> OVPush::tracker() const {
  std::lock_guard lock(mutex_);
  return userTracker_;
}

void OVPush::setUserTracker(std::shared_ptr<PushUserTracker> tracker) {
  std::lock_guard lock(mutex_);
  userTracker_ = std::move(tracker);
}

void OVPush::updateLUID(const std::optional<std::string>& luid) {
  // The tracker may have been set to null and is then skipped, but the token manager is updated in
  // every case; an empty optional is forwarded as is.
  if (auto userTracker = tracker()) userTracker->updateLUID(luid);
  TokenManager::shared().updateLUID(luid);
}

// Reads the persisted flag, which counts as on when it is unset or not a boolean.
bool OVPush::isPushEnabled() const { return OVPushPersistentData::isSettingsPermissionsOn(); }

void OVPush::setIsPushEnabled(bool enabled) { TokenManager::shared().setPushEnabled(enabled); }

void OVPush::registerAPNSToken(const std::optional<platform::Data>& deviceToken) {
  TokenManager::shared().registerAPNSToken(deviceToken);
}

void OVPush::getAuthorizationStatus(Authorization::StatusCompletion completion) {
  authorization_->getAuthorizationStatus(std::move(completion));
}

void OVPush::canOpenAuthorization(Authorization::Options options,
                                  Authorization::BoolCompletion completionHandler) {
  authorization_->canOpenAuthorization(options, std::move(completionHandler));
}

void OVPush::requestAuthorization(Authorization::Options options,
                                  const std::optional<std::string>& position,
                                  Authorization::RequestCompletion completionHandler) {
  authorization_->requestAuthorization(options, position, std::move(completionHandler));
}

}  // namespace pushkit
