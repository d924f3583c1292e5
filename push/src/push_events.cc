/*
 * Maps event names to their wire strings, forwards each event to the current delegate with
 * sdk_version added, and logs the event.
 */
#include "OrvantaPushKit/push_events.h"

#include "OrvantaPushKit/ov_push_logger.h"
#include "OrvantaPushKit/push_delegate.h"
#include "platform/activitykit/activity_authorization.h"

namespace pushkit {

std::string_view rawValue(PushEventName name) {
  switch (name) {
    case PushEventName::appStart:
      return "vmr_app_start";
    case PushEventName::requestPermission:
      return "vmr_request_permission";
    case PushEventName::requestPermissionError:
      return "vmr_request_permission_error";
    case PushEventName::btnClick:
      return "vmr_btn_click";
    case PushEventName::pushClick:
      return "vmr_push_click";
    case PushEventName::liveActivityClick:
      return "vmr_live_activity_click";
    case PushEventName::liveActivityPermission:
      return "vmr_live_activity_permission";
  }
  // This is reached only for a value outside the listed enumerators, and it gives an empty name.
  return "";
}

platform::Dictionary mergeSDKVersion(platform::Dictionary parameters) {
  parameters.set("sdk_version", kSDKVersion);
  return parameters;
}

void sendEvent(PushEventName name, const platform::Dictionary& parameters) {
  if (auto delegate = PushDelegateReference::get()) {
    // The delegate receives a copy that has sdk_version added, while the log below receives the
    // caller's parameters without it.
    delegate->logEvent(std::string(rawValue(name)), mergeSDKVersion(parameters));
  }
  // The event is logged even when no delegate is set.
  OVPushLogger::addEventLog(name, [&] { return parameters; });
}

platform::Dictionary liveActivityPermissionParameters() {
  const bool enabled = platform::ActivityAuthorizationInfo().areActivitiesEnabled();
  // Live-activity permission goes out as the text "yes" or "no", not as a boolean.
  return mergeSDKVersion({{"have_permission", enabled ? "yes" : "no"}});
}

}  // namespace pushkit
