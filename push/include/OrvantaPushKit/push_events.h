// The kit's analytics events: names, the kit version on every event, and the way out.
#pragma once

#include <string_view>

#include "platform/foundation/value.h"

namespace pushkit {

// The kit version, sent as "sdk_version" with every event and every device registration.
inline constexpr const char* kSDKVersion = "1.9.3.0";

// The events the kit sends, in the order of their indices 0 to 6.
enum class PushEventName {
  appStart = 0,                // "vmr_app_start"
  requestPermission = 1,       // "vmr_request_permission"
  requestPermissionError = 2,  // "vmr_request_permission_error"
  btnClick = 3,                // "vmr_btn_click"
  pushClick = 4,               // "vmr_push_click"
  liveActivityClick = 5,       // "vmr_live_activity_click"
  liveActivityPermission = 6,  // "vmr_live_activity_permission"
};

// The event's name as sent.
std::string_view rawValue(PushEventName name);

// `parameters` with "sdk_version" set to kSDKVersion, replacing any value it had.
platform::Dictionary mergeSDKVersion(platform::Dictionary parameters);

// Sends one event on the caller's thread: first to the delegate, when one is alive, with
// "sdk_version" merged in; then, only while the kit log is on, the event line. Returns after
// both, so a sender's completion runs afterwards.
void sendEvent(PushEventName name, const platform::Dictionary& parameters);

// The parameters of "vmr_live_activity_permission" with "sdk_version": "have_permission" is
// "yes" when the system reports live activities enabled (asked anew on every call), else "no".
platform::Dictionary liveActivityPermissionParameters();

}  // namespace pushkit
