// The platform's notification classes in the object runtime: content, mutable content, requests,
// time-interval triggers, responses (taps), the service-extension base class and the app's
// notification centre (its pending requests: listing and removal); and the application object.
#pragma once

#include <memory>

#include "platform/objc/runtime.h"
#include "platform/uikit/application.h"
#include "platform/usernotifications/notification_content.h"
#include "platform/usernotifications/notification_response.h"
#include "platform/usernotifications/service_extension.h"

namespace platform::objc {

// The classes (registered when the library loads).
Class UNNotificationContentClass();
Class UNMutableNotificationContentClass();
Class UNNotificationRequestClass();
Class UNTimeIntervalNotificationTriggerClass();
Class UNNotificationResponseClass();
Class UNNotificationServiceExtensionClass();
Class UNUserNotificationCenterClass();
Class UIApplicationClass();

// An immutable content instance sharing `content` (nil for none).
StrongRef makeNotificationContent(std::shared_ptr<const UNNotificationContent> content);
// A mutable content instance sharing `content`: changes through either side are seen by both.
StrongRef makeMutableNotificationContent(std::shared_ptr<UNMutableNotificationContent> content);
// The content of a content instance (mutable or not); nullptr for nil or another class.
std::shared_ptr<const UNNotificationContent> notificationContentFrom(id object);
// The content of a mutable content instance; nullptr for nil, another class or an immutable one.
std::shared_ptr<UNMutableNotificationContent> mutableNotificationContentFrom(id object);

StrongRef makeNotificationRequest(std::shared_ptr<const UNNotificationRequest> request);
// The request of a request instance; nullptr for nil or another class.
std::shared_ptr<const UNNotificationRequest> notificationRequestFrom(id object);

// A response instance sharing `response` (nil for none).
StrongRef makeNotificationResponse(std::shared_ptr<const UNNotificationResponse> response);
// The response of a response instance; nullptr for nil or another class.
std::shared_ptr<const UNNotificationResponse> notificationResponseFrom(id object);

// The service extension of an instance of UNNotificationServiceExtension (or a subclass) whose
// initialiser made one, keeping the instance alive while it is held; nullptr otherwise.
std::shared_ptr<UNNotificationServiceExtension> serviceExtensionFrom(id object);

// The shared application object's instance (kept for the process: releases do not free it).
id sharedApplicationObject();

}  // namespace platform::objc
