/*
 * Records how the app was launched and reports the "vmr_app_start" event for it, plus clicks
 * arriving through live activity URLs. setSource stores a tapped notification response.
 * resetSource, run from a background-entry observer installed by make, restores the normal source.
 * didBecomeActive first runs any settings hook pending in Authorization. It then fetches the
 * notification settings and, on the main queue, reports the start unless one has already been
 * logged. Source and the logged flag are shared behind mutex_, so the getters return copies taken
 * under the lock.
 */
#include "OrvantaPushKit/app_start_manager.h"

#include "OrvantaPushKit/ov_push.h"
#include "OrvantaPushKit/ov_push_persistent_data.h"
#include "OrvantaPushKit/push_events.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/url_components.h"
#include "platform/uikit/application.h"
#include "platform/usernotifications/notification_center.h"

namespace pushkit {

namespace {

using Data = OVPushPersistentData;

// "vmr_app_start" for `source`: the tapped notification's identifiers, or "void".
platform::Dictionary appStartParameters(const AppStartManager::Source& source, bool firstOpen,
                                        Authorization::Status status) {
  // Permission reads "on" only when the platform status is authorized or provisional and the
  // persisted settings switch is also on.
  const bool permission = Authorization::isAuthorized(status) && Data::isSettingsPermissionsOn();
  // A null pointer means a normal launch, and every notification-specific field below then reports
  // "void".
  const auto* tap = source.notification ? &*source.notification : nullptr;
  return {{"source", tap ? "push" : "normal"},
          {"push_id", tap ? tap->data.pushId() : "void"},
          {"type", tap ? rawValue(tap->type) : "void"},
          {"first_open", firstOpen ? "yes" : "no"},
          {"permission", permission ? "on" : "off"},
          {"content_id", tap ? tap->data.contentId() : "void"},
          {"state", static_cast<long long>(status)},
          {"category", tap ? description(tap->category) : "void"}};
}

}  // namespace

std::shared_ptr<AppStartManager> AppStartManager::make(
    std::shared_ptr<Authorization> authorization) {
  std::shared_ptr<AppStartManager> manager(new AppStartManager(std::move(authorization)));
  std::weak_ptr<AppStartManager> weakManager = manager;
  // The observer captures only a weak pointer, so it never keeps the manager alive. Clearing the
  // source on backgrounding stops a later activation from being credited to an old notification
  // tap.
  platform::NotificationCenter::defaultCenter().addObserver(
      platform::UIApplicationDidEnterBackgroundNotification, nullptr,
      &platform::OperationQueue::main(), [weakManager](const platform::Notification&) {
        // Once the manager is gone, the notification is ignored.
        if (auto self = weakManager.lock()) self->resetSource();
      });
  return manager;
}

bool AppStartManager::isEventLogged() const {
  std::lock_guard lock(mutex_);
  return isEventLogged_;
}

AppStartManager::Source AppStartManager::source() const {
  std::lock_guard lock(mutex_);
  return source_;
}

void AppStartManager::setSource(NotificationResponse response) {
  std::lock_guard lock(mutex_);
  source_.notification = std::move(response);
}

void AppStartManager::resetSource() {
  std::lock_guard lock(mutex_);
  source_ = Source::normal();
}

void AppStartManager::didBecomeActive() {
  // Taking the hook leaves none behind, so a settings round-trip started by
  // Authorization::requestAuthorization completes at most once, on the first activation after it.
  if (auto completion = authorization_->takeOpenSystemSettingCompletion()) completion();

  std::weak_ptr<AppStartManager> weakSelf = weak_from_this();
  platform::UNUserNotificationCenter::current().getNotificationSettings(
      [weakSelf](platform::UNNotificationSettings settings) {
        platform::DispatchQueue::main().async([weakSelf, settings] {
          auto self = weakSelf.lock();
          // The flag is checked inside the main-queue block. reportAppStart sets it in that same
          // block, so overlapping activations run one after another and only the first reports.
          if (!self || self->isEventLogged()) return;
          self->reportAppStart(Authorization::mapPlatformStatus(
              static_cast<std::int64_t>(settings.authorizationStatus)));
        });
      });

  OVPush::shared().removeDisturbPush();
}

void AppStartManager::reportAppStart(Authorization::Status status) {
  const platform::Date today =
      platform::Calendar::current().startOfDay(platform::Date{platform::Clock::now()});
  const double last = Data::doubleValue(Data::kStartOfLastLaunchTime);
  // Start-of-day seconds are compared with the stored value. If the stored value is yesterday's
  // midnight, first_open is "yes"; today's midnight is then stored, so a second report the same
  // day gives "no".
  const bool firstOpen = today.secondsSince1970 != last;
  Data::setDouble(today.secondsSince1970, Data::kStartOfLastLaunchTime);

  sendEvent(PushEventName::appStart, appStartParameters(source(), firstOpen, status));

  // The flag is set only after the event has been sent.
  std::lock_guard lock(mutex_);
  isEventLogged_ = true;
}

void AppStartManager::handleOpenURL(const platform::URL& url,
                                    const std::function<void()>& liveActivityClickHandler) {
  const auto query = queryParameters(url);
  const auto source = query.find("source");
  // Only URLs carrying source=liveactivity count; any other URL sends nothing and leaves the
  // handler uncalled.
  if (source == query.end() || source->second != "liveactivity") return;
  const auto type = query.find("type");
  // A missing type is sent as an empty string.
  sendEvent(PushEventName::liveActivityClick,
            {{"type", type == query.end() ? std::string() : type->second}});
  if (liveActivityClickHandler) liveActivityClickHandler();
}

std::map<std::string, std::string> AppStartManager::queryParameters(const platform::URL& of) {
  std::map<std::string, std::string> query;
  auto components = platform::URLComponents::fromURL(of);
  auto items = components ? components->queryItems() : std::nullopt;
  if (!items) return query;
  for (auto& item : *items) {
    // Later items overwrite earlier ones of the same name, and a valueless item removes any
    // earlier entry. For example, "?type=a&type" yields no "type" key.
    if (item.value) {
      query[item.name] = std::move(*item.value);
    } else {
      query.erase(item.name);
    }
  }
  return query;
}

}  // namespace pushkit
