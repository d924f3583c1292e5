// The base class of a notification service extension.
#pragma once

#include <functional>
#include <memory>

#include "platform/usernotifications/notification_content.h"

namespace platform {

// Receives the content that a service extension delivers for one request.
using UNContentHandler = std::function<void(std::shared_ptr<const UNNotificationContent>)>;

// A notification service extension: the system hands it each incoming remote notification before
// it is shown, and calls serviceExtensionTimeWillExpire() when the time it grants runs out. The
// system calls both on its own thread; a subclass says how it may be used across threads.
class UNNotificationServiceExtension {
 public:
  virtual ~UNNotificationServiceExtension() = default;
  // Changes the request's content and hands it to `contentHandler` (now or later).
  virtual void didReceive(const UNNotificationRequest& request,
                          UNContentHandler contentHandler) = 0;
  // The time limit is about to pass: deliver the best content at hand now.
  virtual void serviceExtensionTimeWillExpire() = 0;
};

}  // namespace platform
