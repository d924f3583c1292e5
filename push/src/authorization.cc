/*
 * Wraps the platform's notification authorization. It validates raw status and option integers
 * into enums, decides which option suits a status, and either requests permission or opens the
 * system settings, sending analytics events along the way. Status queries and permission requests
 * complete on the main queue. The open-settings path instead stores a hook under mutex_, which
 * AppStartManager::didBecomeActive takes and runs on the next activation, so that request
 * completes only after the user returns. Failures go through fail, which sends an error event and
 * completes with false.
 */
#include "OrvantaPushKit/authorization.h"

#include <utility>

#include "OrvantaPushKit/push_events.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/environment.h"
#include "platform/uikit/application.h"
#include "platform/usernotifications/notification_center.h"

namespace pushkit {

namespace {

using platform::DispatchQueue;

// A missing position is reported as "void" in every event.
std::string positionText(const std::optional<std::string>& position) {
  return position.value_or("void");
}

// Sends "vmr_request_permission_error" for `error`, then completes with false and it.
void fail(PushError::Authorization error, const std::string& position,
          const Authorization::RequestCompletion& completion) {
  sendEvent(PushEventName::requestPermissionError,
            {{"position", position}, {"error", PushError::error(error).localizedDescription()}});
  if (completion) completion(false, error);
}

// Asks for the settings and hands the mapped status to `then` on the main queue.
void withMappedStatus(std::function<void(Authorization::Status)> then) {
  platform::UNUserNotificationCenter::current().getNotificationSettings(
      [then = std::move(then)](platform::UNNotificationSettings settings) {
        DispatchQueue::main().async([then, settings] {
          // Platform values outside 0 to 3 are mapped to denied here.
          then(Authorization::mapPlatformStatus(
              static_cast<std::int64_t>(settings.authorizationStatus)));
        });
      });
}

}  // namespace

std::shared_ptr<Authorization> Authorization::make() {
  return std::shared_ptr<Authorization>(new Authorization);
}

std::optional<Authorization::Status> Authorization::status(std::int64_t rawValue) {
  // Only raw values 0 through 3 are valid; for example, 4 or -1 gives nullopt.
  if (rawValue < 0 || rawValue > 3) return std::nullopt;
  return static_cast<Status>(rawValue);
}

std::optional<Authorization::Options> Authorization::options(std::int64_t rawValue) {
  if (rawValue < 0 || rawValue > 2) return std::nullopt;
  // Only raw values 0 through 2 are valid options.
  return static_cast<Options>(rawValue);
}

Authorization::Status Authorization::mapPlatformStatus(std::int64_t platformStatus) {
  // An unrecognised platform value is treated as denied, so isAuthorized is false and only
  // openSettings passes canOpen.
  return status(platformStatus).value_or(Status::denied);
}

std::string Authorization::description(Status status) {
  switch (status) {
    case Status::notDetermined:
      return "notDetermined";
    case Status::denied:
      return "denied";
    case Status::authorized:
      return "authorized";
    case Status::provisional:
      return "provisional";
  }
  // Reached only by a status cast from a value outside the enum.
  return "denied";
}

bool Authorization::isAuthorized(Status status) {
  return status == Status::authorized || status == Status::provisional;
}

bool Authorization::canOpen(Status status, Options option) {
  switch (option) {
    case Options::standard:
      // The standard prompt fits a status the user has not decided yet, or a provisional grant
      // that can still be upgraded. For example, denied with standard gives false.
      return status == Status::notDetermined || status == Status::provisional;
    case Options::openSettings:
      // Settings are the only route once the user has decided, whether they allowed or refused.
      return status == Status::denied || status == Status::authorized;
    case Options::provisional:
      return status == Status::notDetermined;
  }
  return false;
}

std::uint64_t Authorization::optionMask(Options option) {
  constexpr std::uint64_t standard = platform::UNAuthorizationOptionBadge |
                                     platform::UNAuthorizationOptionSound |
                                     platform::UNAuthorizationOptionAlert;
  switch (option) {
    case Options::standard:
      return standard;
    case Options::provisional:
      return standard | platform::UNAuthorizationOptionProvisional;
    case Options::openSettings:
      // openSettings asks for no permissions; requestAuthorization handles that option separately
      // and never passes this mask to the platform.
      return 0;
  }
  return 0;
}

void Authorization::getAuthorizationStatus(StatusCompletion completion) {
  withMappedStatus([completion = std::move(completion)](Status status) {
    if (completion) completion(status);
  });
}

void Authorization::canOpenAuthorization(Options option, BoolCompletion completion) {
  withMappedStatus([option, completion = std::move(completion)](Status status) {
    if (completion) completion(canOpen(status, option));
  });
}

void Authorization::requestAuthorization(Options option, const std::optional<std::string>& position,
                                         RequestCompletion completion) {
  const std::string where = positionText(position);
  // This event is sent for every call before anything else, including calls with an invalid
  // option.
  sendEvent(PushEventName::requestPermission, {{"type", "normal"}, {"position", where}});

  switch (option) {
    case Options::standard:
    case Options::provisional: {
      platform::UNUserNotificationCenter::current().requestAuthorization(
          optionMask(option), [where, completion = std::move(completion)](
                                  bool granted, std::optional<platform::Error> error) {
            // Only the fact that an error occurred is carried into the main-queue block.
            DispatchQueue::main().async([where, completion, granted, failed = error.has_value()] {
              // The platform's own error is not passed on: the kit reports its code 1001.
              if (failed) {
                fail(PushError::Authorization::requestFailed, where, completion);
                return;
              }
              // "state" is 1 when granted and 0 when refused.
              sendEvent(PushEventName::btnClick, {{"state", granted ? 1 : 0}, {"position", where}});
              if (completion) completion(granted, std::nullopt);
            });
          });
      return;
    }
    case Options::openSettings: {
      auto& application = platform::UIApplication::shared();
      // On system 16 or later the app's own notification settings page is opened; earlier systems
      // open the general settings.
      const bool modern = platform::DeviceProfile::current().systemVersionAtLeast(16);
      auto url =
          platform::URL::string(modern ? platform::UIApplication::openNotificationSettingsURLString
                                       : platform::UIApplication::openSettingsURLString);
      // This failure completes synchronously on the caller's thread, before anything is opened.
      if (!url || !application.canOpenURL(*url)) {
        fail(PushError::Authorization::settingsUnavailable, where, completion);
        return;
      }
      // A weak capture means a pending open does not keep Authorization alive.
      std::weak_ptr<Authorization> weakSelf = weak_from_this();
      application.open(*url, {},
                       [weakSelf, where, completion = std::move(completion)](bool success) {
                         if (!success) {
                           // This failure completes on whichever thread the open callback arrives.
                           fail(PushError::Authorization::openSettingsFailed, where, completion);
                           return;
                         }
                         auto self = weakSelf.lock();
                         if (!self) return;
                         // Completes when the user comes back: the next activation runs the hook.
                         self->setOpenSystemSettingCompletion([weakSelf, completion] {
                           // If Authorization has been destroyed by activation time, the
                           // completion is dropped.
                           if (!weakSelf.lock()) return;
                           withMappedStatus([completion](Status status) {
                             if (completion) completion(isAuthorized(status), std::nullopt);
                           });
                         });
                       });
      return;
    }
  }
  // An option outside the three (only a bare integer can make one): the request cannot be
  // made, which is reported as a failed request rather than as a refusal.
  DispatchQueue::main().async([where, completion = std::move(completion)] {
    fail(PushError::Authorization::requestFailed, where, completion);
  });
}

std::function<void()> Authorization::openSystemSettingCompletion() const {
  std::lock_guard lock(mutex_);
  return openSystemSettingCompletion_;
}

void Authorization::setOpenSystemSettingCompletion(std::function<void()> completion) {
  std::lock_guard lock(mutex_);
  openSystemSettingCompletion_ = std::move(completion);
}

std::function<void()> Authorization::takeOpenSystemSettingCompletion() {
  std::lock_guard lock(mutex_);
  // The slot is left empty so the hook runs at most once, whereas openSystemSettingCompletion
  // reads it without clearing.
  return std::exchange(openSystemSettingCompletion_, nullptr);
}

}  // namespace pushkit
