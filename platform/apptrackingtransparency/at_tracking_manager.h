// The user's answer on tracking across apps.
#pragma once

#include <optional>

namespace platform {

// Whether the user lets this app track them; read anew on every call: the status set with
// setTrackingAuthorizationStatus(), else the device profile's raw "trackingAuthorizationStatus"
// (0 to 3, or "notDetermined", "restricted", "denied", "authorized"), else notDetermined. Safe
// from any thread.
class ATTrackingManager {
 public:
  // The raw values are the platform's.
  enum class AuthorizationStatus : unsigned long {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
  };

  static AuthorizationStatus trackingAuthorizationStatus();
  // Simulator control: the user's answer from now on (say, after the app asked); none goes back
  // to the device profile's.
  static void setTrackingAuthorizationStatus(std::optional<AuthorizationStatus> status);
};

}  // namespace platform
