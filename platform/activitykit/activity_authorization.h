// Live-activity authorisation: whether the user allows the app's live activities.
#pragma once

namespace platform {

// A fresh view of the live-activity authorisation. The answer comes from the simulated device:
// the device profile's raw "areActivitiesEnabled" (a bool), true when absent. Safe from any
// thread; every read asks anew.
class ActivityAuthorizationInfo {
 public:
  // Whether the user allows live activities for this app.
  bool areActivitiesEnabled() const;
};

}  // namespace platform
