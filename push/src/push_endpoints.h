// The URLs in force: the main bundle's overrides, else the built-in settings.
#pragma once

#include <string>

#include "OrvantaPushKit/push_settings.h"

namespace pushkit::settings {

// The push backend base URL text: Info.json "OVPushBackendURL" when it is text, else
// kBackendBaseURL. Read on every call; safe from any thread.
std::string backendBaseURL();
// The tracking URL text: Info.json "OVPushTrackingURL" when it is text, else kTrackingURL.
std::string trackingURL();

}  // namespace pushkit::settings
