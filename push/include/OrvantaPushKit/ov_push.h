// The push kit's facade: the one object through which the host app drives the kit.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "OrvantaPushKit/app_start_manager.h"
#include "OrvantaPushKit/authorization.h"
#include "OrvantaPushKit/local_push_model.h"
#include "OrvantaPushKit/push_delegate.h"
#include "OrvantaPushKit/push_events.h"
#include "OrvantaPushKit/push_user_tracker.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/uikit/application.h"
#include "platform/usernotifications/notification_center.h"
#include "platform/usernotifications/notification_content.h"
#include "platform/usernotifications/notification_response.h"

namespace pushkit {

// Forwards the host app's calls to the parts that do the work. The host app is expected to call
// it on the main thread, initialize() first (showDebugger() must be called there). The
// process-wide values it writes (delegate, credentials), the objects it owns and their state are
// guarded, so calls from other threads are safe but not ordered; answers, replies and retries
// are handled on the main queue.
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

  // The app-start manager, created (with authorization()) on first use.
  virtual std::shared_ptr<AppStartManager> appStartManager();
  virtual void setAppStartManager(std::shared_ptr<AppStartManager> manager);
  // The last-activity tracker, created with the facade (its user id: the stored "luid"). The kit
  // itself never calls these two.
  virtual std::shared_ptr<PushUserTracker> userTracker() const;
  virtual void setUserTracker(std::shared_ptr<PushUserTracker> tracker);

  // An URL the app was opened with: reports a live-activity deep link (query "source" exactly
  // "liveactivity") and then calls `liveActivityClickHandler`; ignores any other URL.
  virtual void appOpenURL(const platform::URL& url,
                          std::function<void()> liveActivityClickHandler = nullptr);
  // The app's user id (nothing: none): the last-activity tracker reports a change, then
  // registration takes it (where an absent id changes nothing).
  virtual void updateLUID(const std::optional<std::string>& luid);
  // A tapped notification: logs the response, then, once the notification settings are known,
  // on the main queue, makes it the source of the app start and reports "vmr_push_click"
  // (reportPushClick). Returns at once.
  virtual void userNotificationCenter(
      const std::shared_ptr<const platform::UNNotificationResponse>& didReceive);
  // An activation: logs "didBecomeActive", clears the icon badge, then the tracker's and the
  // app-start manager's activation (the first one of the process reports the app start and the
  // last activity).
  virtual void didBecomeActive(platform::UIApplication& application);
  // Ends every listed live activity of LiveActivityAttributes, one after another, each at once
  // and without final content, in a task on the concurrency runtime. Returns at once; nothing
  // before system 17.2.
  virtual void closeActivity();
  // Starts an observer task on the concurrency runtime that registers each push-to-start token
  // of LiveActivityAttributes differing from the one it registered last (on the main queue),
  // until the system ends the token sequence. Tokens that arrive after this returns are seen.
  // Each call starts another observer. Returns at once; nothing before system 17.2.
  virtual void observeActivityToken();

  // Presents a new debug screen (LocalPushDebugViewController) modally, animated, over the top
  // controller of the key window's root view controller; nothing when there is no key window or
  // it has no root view controller. Main thread.
  virtual void showDebugger();

  // The second half of a tap (main queue): builds the response, makes it the app start's source
  // and sends "vmr_push_click".
  void reportPushClick(const std::shared_ptr<const platform::UNNotificationResponse>& response,
                       const platform::UNNotificationSettings& settings);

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

  // Local notifications. Requests carry the kit's user-info keys ("vmr_id", "vmr_content_id",
  // "vmr_disturb_type", "vmr_extension_msg"), so clicks and the debug screen read them as they
  // read remote ones.

  // Schedules the definition with the current notification centre, on the caller's thread: a
  // content variant chosen uniformly at random, badge 1, its sound, the definition's level (a
  // level other than time-sensitive is scheduled as active), its image from the main bundle,
  // and a calendar trigger in the current calendar and time zone. A repeating definition with
  // a do-not-disturb rule becomes up to 21 one-shot requests "<id>0" ... "<id>20", one day
  // (86400 s) apart from the alarm time; a repeating one without a rule one repeating request
  // (daily, weekly or monthly by its interval); any other one one-shot request. One-shot
  // requests that their rule forbids are not added. Adds nothing without content variants. An
  // identifier already pending is replaced. The requests are those of localPushSchedule()
  // (local_push_schedule.h). A request the centre cannot store is written to the kit log.
  void addLocalPush(const LocalPushModel& pushEntity);
  // Removes the pending request whose identifier equals `identifier` exactly, if there is one.
  // Returns at once; the centre's answer queue does the work. A store that cannot be read or
  // changed is written to the kit log.
  void removeLocalPush(const std::string& identifier);
  // Removes the pending one-shot requests (no trigger, or one that does not repeat) whose rule
  // now forbids their next fire date, as the centre listed them: a request replaced after the
  // listing (by another thread or process) stays. Calls the centre's removal even when there
  // are none. Returns at once; the centre's answer queue does the work, and does nothing once
  // this object is gone. A store that cannot be read or changed is written to the kit log.
  void removeDisturbPush();
  // Whether the request's rule ("vmr_disturb_type" 1: not today; 2: not within the next 86400
  // seconds; anything else: no rule) forbids its next fire date. False without a date.
  bool shouldRemoveNormalDisturbNotificaion(const platform::UNNotificationRequest& request) const;
  // The next fire date of the request's calendar or time-interval trigger; nothing for other
  // triggers, no trigger, or a date that has passed.
  std::optional<platform::Date> dateFromNotificationRequest(
      const platform::UNNotificationRequest& request) const;

 private:
  // The facade's own tracker, read under the lock: what the kit uses instead of the overridable
  // accessor.
  std::shared_ptr<PushUserTracker> tracker() const;

  const std::shared_ptr<Authorization> authorization_;
  mutable std::mutex mutex_;  // guards the two objects below
  std::shared_ptr<AppStartManager> appStartManager_;
  std::shared_ptr<PushUserTracker> userTracker_;
  // Held weakly by work that outlives a call; expires with this object.
  const std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
};

}  // namespace pushkit
