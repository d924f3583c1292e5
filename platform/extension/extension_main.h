// The extension entry point: hosts one service extension for one notification request.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/usernotifications/service_extension.h"

namespace platform {

// The notification request of a JSON text {"identifier", "title", "body", "userInfo"} (every field
// optional; texts default to "", the user info to empty). Nothing, with the reason in `*error`
// when `error` is given, when the text is not JSON, not an object, or a field has the wrong type.
// Safe from any thread.
std::optional<UNNotificationRequest> notificationRequestFromJSON(std::string_view text,
                                                                 std::string* error = nullptr);

// Runs a notification service extension as the system would, for one request read as JSON
// ({"identifier", "title", "body", "userInfo"}) from the file argument or stdin: creates the
// principal, calls didReceive on the main thread, waits for the content handler up to the time
// limit (--time-limit SECONDS, above 0 and at most 3600, default 30), calls
// serviceExtensionTimeWillExpire() when it passes, and prints the delivered content as one JSON
// object on stdout; --verbose copies what the process logs to stderr. Returns the exit code: 0 when
// the handler was called, 1 when nothing was delivered, 2 for bad input or options, or when
// `make` gives no principal (it says why itself).
int runServiceExtension(
    const std::function<std::shared_ptr<UNNotificationServiceExtension>()>& make, int argc,
    char** argv);

// The program's entry point for a service extension whose principal class is `Principal`.
template <typename Principal>
int extensionMain(int argc, char** argv) {
  return runServiceExtension([] { return std::make_shared<Principal>(); }, argc, argv);
}

}  // namespace platform
