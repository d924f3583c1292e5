#include <memory>
#include <string>

#include "platform/foundation/environment.h"
#include "platform/objc/box.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation.h"
#include "platform/objc/runtime_internal.h"
#include "platform/objc/usernotifications.h"
#include "platform/usernotifications/notification_trigger.h"

namespace platform::objc {

namespace {

Class gContent = Nil, gMutableContent = Nil, gRequest = Nil, gTimeIntervalTrigger = Nil,
      gResponse = Nil, gServiceExtension = Nil, gApplication = Nil;

using ContentBox = ObjectBox<const UNNotificationContent>;

std::shared_ptr<UNMutableNotificationContent> mutableOf(id self) {
  auto content = objectOf<const UNNotificationContent>(self, gMutableContent);
  return std::const_pointer_cast<UNMutableNotificationContent>(
      std::static_pointer_cast<const UNMutableNotificationContent>(content));
}

// UNNotificationContent
id contentTitle(id self, SEL) {
  auto content = notificationContentFrom(self);
  return content ? makeString(content->title()).autoreleased() : nil;
}
id contentBody(id self, SEL) {
  auto content = notificationContentFrom(self);
  return content ? makeString(content->body()).autoreleased() : nil;
}
id contentUserInfo(id self, SEL) {
  auto content = notificationContentFrom(self);
  return content ? makeDictionary(content->userInfo()).autoreleased() : nil;
}
id contentMutableCopy(id self, SEL) {
  auto content = notificationContentFrom(self);
  return content ? makeMutableNotificationContent(content->mutableCopy()).take() : nil;
}

// UNMutableNotificationContent
id mutableInit(id self, SEL) {
  setBox(self, std::make_unique<ContentBox>(std::make_shared<UNMutableNotificationContent>()));
  return self;
}
void mutableSetTitle(id self, SEL, id title) {
  if (auto content = mutableOf(self)) content->setTitle(stringFrom(title).value_or(""));
}
void mutableSetBody(id self, SEL, id body) {
  if (auto content = mutableOf(self)) content->setBody(stringFrom(body).value_or(""));
}
void mutableSetUserInfo(id self, SEL, id userInfo) {
  if (auto content = mutableOf(self)) {
    content->setUserInfo(dictionaryFrom(userInfo).value_or(Dictionary()));
  }
}

// UNNotificationRequest
id requestWithIdentifier(id cls, SEL, id identifier, id content, id trigger) {
  auto text = stringFrom(identifier);
  auto body = notificationContentFrom(content);
  if (!text || !body) return nil;
  auto made = std::make_shared<const UNNotificationRequest>(
      std::move(*text), body->copy(),
      objectOf<const UNNotificationTrigger>(trigger, gTimeIntervalTrigger));
  return makeInstance(reinterpret_cast<Class>(cls),
                      std::make_unique<ObjectBox<const UNNotificationRequest>>(std::move(made)))
      .autoreleased();
}
id requestIdentifier(id self, SEL) {
  auto request = notificationRequestFrom(self);
  return request ? makeString(request->identifier()).autoreleased() : nil;
}
id requestContent(id self, SEL) {
  auto request = notificationRequestFrom(self);
  return request ? makeNotificationContent(request->contentPointer()).autoreleased() : nil;
}

// UNTimeIntervalNotificationTrigger
id triggerWithTimeInterval(id cls, SEL, double seconds, BOOL repeats) {
  auto trigger = UNTimeIntervalNotificationTrigger::make(seconds, repeats != NO);
  if (!trigger) return nil;  // the platform refuses the interval
  return makeInstance(reinterpret_cast<Class>(cls),
                      std::make_unique<ObjectBox<const UNNotificationTrigger>>(std::move(trigger)))
      .autoreleased();
}
std::shared_ptr<const UNTimeIntervalNotificationTrigger> triggerOf(id self) {
  return std::static_pointer_cast<const UNTimeIntervalNotificationTrigger>(
      objectOf<const UNNotificationTrigger>(self, gTimeIntervalTrigger));
}
double triggerTimeInterval(id self, SEL) {
  auto trigger = triggerOf(self);
  return trigger ? trigger->timeInterval() : 0;
}
BOOL triggerRepeats(id self, SEL) {
  auto trigger = triggerOf(self);
  return trigger && trigger->repeats() ? YES : NO;
}

// UNNotificationResponse
// The system makes responses when the user taps a notification; a host app (or a test) that
// stands in for it makes one for a request: the default action, delivered now.
id responseWithRequest(id cls, SEL, id request) {
  auto tapped = notificationRequestFrom(request);
  if (!tapped) return nil;
  auto made =
      std::make_shared<const UNNotificationResponse>(UNNotification(*tapped, Date{Clock::now()}));
  return makeInstance(reinterpret_cast<Class>(cls),
                      std::make_unique<ObjectBox<const UNNotificationResponse>>(std::move(made)))
      .autoreleased();
}
id responseActionIdentifier(id self, SEL) {
  auto response = notificationResponseFrom(self);
  return response ? makeString(response->actionIdentifier()).autoreleased() : nil;
}
id responseDescription(id self, SEL) {
  auto response = notificationResponseFrom(self);
  return response ? makeString(response->description()).autoreleased() : nil;
}

// UIApplication
id sharedApplication(id, SEL) { return sharedApplicationObject(); }

}  // namespace

Class UNNotificationContentClass() { return gContent; }
Class UNMutableNotificationContentClass() { return gMutableContent; }
Class UNNotificationRequestClass() { return gRequest; }
Class UNTimeIntervalNotificationTriggerClass() { return gTimeIntervalTrigger; }
Class UNNotificationResponseClass() { return gResponse; }
Class UNNotificationServiceExtensionClass() { return gServiceExtension; }
Class UIApplicationClass() { return gApplication; }

StrongRef makeNotificationContent(std::shared_ptr<const UNNotificationContent> content) {
  if (!content) return {};
  return makeInstance(gContent, std::make_unique<ContentBox>(std::move(content)));
}

StrongRef makeMutableNotificationContent(std::shared_ptr<UNMutableNotificationContent> content) {
  if (!content) return {};
  return makeInstance(gMutableContent, std::make_unique<ContentBox>(std::move(content)));
}

std::shared_ptr<const UNNotificationContent> notificationContentFrom(id object) {
  return objectOf<const UNNotificationContent>(object, gContent);
}

std::shared_ptr<UNMutableNotificationContent> mutableNotificationContentFrom(id object) {
  return mutableOf(object);
}

StrongRef makeNotificationRequest(std::shared_ptr<const UNNotificationRequest> request) {
  if (!request) return {};
  return makeInstance(gRequest,
                      std::make_unique<ObjectBox<const UNNotificationRequest>>(std::move(request)));
}

std::shared_ptr<const UNNotificationRequest> notificationRequestFrom(id object) {
  return objectOf<const UNNotificationRequest>(object, gRequest);
}

StrongRef makeNotificationResponse(std::shared_ptr<const UNNotificationResponse> response) {
  if (!response) return {};
  return makeInstance(
      gResponse, std::make_unique<ObjectBox<const UNNotificationResponse>>(std::move(response)));
}

std::shared_ptr<const UNNotificationResponse> notificationResponseFrom(id object) {
  return objectOf<const UNNotificationResponse>(object, gResponse);
}

std::shared_ptr<UNNotificationServiceExtension> serviceExtensionFrom(id object) {
  return retainingObjectOf<UNNotificationServiceExtension>(object, gServiceExtension);
}

id sharedApplicationObject() {
  static id application = [] {
    // The application object lives for the process, as its instance does.
    std::shared_ptr<UIApplication> shared(&UIApplication::shared(), [](UIApplication*) {});
    return makeInstance(gApplication, std::make_unique<ObjectBox<UIApplication>>(shared)).take();
  }();
  return application;
}

void registerUserNotificationsClasses() {
  gContent = registerClass({"UNNotificationContent",
                            "NSObject",
                            {
                                method("title", &contentTitle),
                                method("body", &contentBody),
                                method("userInfo", &contentUserInfo),
                                method("mutableCopy", &contentMutableCopy),
                            }});
  gMutableContent = registerClass({"UNMutableNotificationContent",
                                   "UNNotificationContent",
                                   {
                                       method("init", &mutableInit),
                                       method("setTitle:", &mutableSetTitle),
                                       method("setBody:", &mutableSetBody),
                                       method("setUserInfo:", &mutableSetUserInfo),
                                   }});
  gTimeIntervalTrigger =
      registerClass({"UNTimeIntervalNotificationTrigger",
                     "NSObject",
                     {
                         method("timeInterval", &triggerTimeInterval),
                         method("repeats", &triggerRepeats),
                     },
                     {method("triggerWithTimeInterval:repeats:", &triggerWithTimeInterval)}});
  gRequest =
      registerClass({"UNNotificationRequest",
                     "NSObject",
                     {
                         method("identifier", &requestIdentifier),
                         method("content", &requestContent),
                     },
                     {method("requestWithIdentifier:content:trigger:", &requestWithIdentifier)}});
  gResponse = registerClass({"UNNotificationResponse",
                             "NSObject",
                             {
                                 method("actionIdentifier", &responseActionIdentifier),
                                 method("description", &responseDescription),
                             },
                             {method("responseWithRequest:", &responseWithRequest)}});
  gServiceExtension = registerClass({"UNNotificationServiceExtension", "NSObject"});
  gApplication = registerClass(
      {"UIApplication", "NSObject", {}, {method("sharedApplication", &sharedApplication)}});
}

}  // namespace platform::objc

extern "C"
    [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_UNNotificationContent =
        0;
extern "C"
    [[gnu::used,
      gnu::visibility("default")]] const char __objc_class_name_UNMutableNotificationContent = 0;
extern "C"
    [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_UNNotificationRequest =
        0;
extern "C"
    [[gnu::used,
      gnu::visibility("default")]] const char __objc_class_name_UNTimeIntervalNotificationTrigger =
        0;
extern "C"
    [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_UNNotificationResponse =
        0;
extern "C"
    [[gnu::used,
      gnu::visibility("default")]] const char __objc_class_name_UNNotificationServiceExtension = 0;
extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_UIApplication = 0;
