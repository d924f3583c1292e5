// OVPush, the facade, in the object runtime: every selector runs the facade's C++ operation.
// Permission statuses and options travel as their integer raw values, the permission error as an
// NSError (domain, code, no user information).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "OrvantaPushKit/ov_push.h"
#include "OrvantaPushKit/push_error.h"
#include "OrvantaPushKit/runtime_classes.h"
#include "kit_classes.h"
#include "platform/objc/block.h"
#include "platform/objc/box.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation.h"
#include "platform/objc/usernotifications.h"
#include "platform/uikit/application.h"
#include "runtime_self.h"

namespace pushkit::objc {

namespace o = platform::objc;
using o::BlockPointer;

Class gPush = Nil;

namespace {

std::shared_ptr<OVPush> pushOf(id self) { return o::objectOf<OVPush>(self, gPush); }

// Class operations.
id shared(id, SEL) {
  static id instance = [] {
    // The shared facade lives for the process, and so does its instance.
    std::shared_ptr<OVPush> facade(&OVPush::shared(), [](OVPush*) {});
    return o::makeInstance(gPush, std::make_unique<o::ObjectBox<OVPush>>(std::move(facade))).take();
  }();
  return instance;
}
id sdkVersion(id, SEL) { return o::makeString(OVPush::sdkVersion).autoreleased(); }

// Texts of another class (and nil) are empty texts, as the credentials are before initialize.
void initialize(id, SEL, id productionId, id keyId, id secret, BOOL isSupportLiveActivity,
                BOOL isDebugMode, id delegate) {
  constexpr const char* name =
      "initializeWithProductionId:keyId:secret:isSupportLiveActivity:isDebugMode:delegate:";
  OVPush::initialize(textArgument(productionId, name).value_or(""),
                     textArgument(keyId, name).value_or(""),
                     textArgument(secret, name).value_or(""), isSupportLiveActivity != NO,
                     isDebugMode != NO, delegateFor(delegate));
}
BOOL isLogEnabled(id, SEL) { return OVPush::isLogEnabled() ? YES : NO; }
void setIsLogEnabled(id, SEL, BOOL enabled) { OVPush::setIsLogEnabled(enabled != NO); }

// Instance operations. The overridable ones run the facade's own C++ operation, so a subclass
// calling super reaches it.

// No URL (nil, another class) has no query, so it is no live-activity link: the handler is not
// called.
void appOpenURL(id self, SEL, id url, BlockPointer liveActivityClickHandler) {
  auto push = pushOf(self);
  if (!push) return;
  auto link = o::urlFrom(url);
  if (!link) {
    if (url) logWrongClass("appOpenURL:liveActivityClickHandler:", "NSURL", url);
    return;
  }
  push->OVPush::appOpenURL(*link, o::functionFromBlock<void>(liveActivityClickHandler));
}
void updateLUID(id self, SEL, id luid) {
  if (auto push = pushOf(self)) push->OVPush::updateLUID(textArgument(luid, "updateLUID:"));
}
// No response (nil, another class) is no tap: nothing is logged or reported.
void userNotificationCenter(id self, SEL, id didReceive) {
  auto push = pushOf(self);
  if (!push) return;
  auto response = o::notificationResponseFrom(didReceive);
  if (!response && didReceive) {
    logWrongClass("userNotificationCenterWithDidReceive:", "UNNotificationResponse", didReceive);
  }
  push->OVPush::userNotificationCenter(response);
}
// A process has one application object, so any argument (nil, another class: logged) is taken
// as that one: every activation is reported and clears the badge.
void didBecomeActive(id self, SEL, id application) {
  auto push = pushOf(self);
  if (!push) return;
  if (application && !o::isKindOf(application, o::UIApplicationClass())) {
    logWrongClass("didBecomeActive:", "UIApplication", application);
  }
  push->OVPush::didBecomeActive(platform::UIApplication::shared());
}
void closeActivity(id self, SEL) {
  if (auto push = pushOf(self)) push->OVPush::closeActivity();
}
void observeActivityToken(id self, SEL) {
  if (auto push = pushOf(self)) push->OVPush::observeActivityToken();
}
void showDebugger(id self, SEL) {
  if (auto push = pushOf(self)) push->OVPush::showDebugger();
}
BOOL isPushEnabled(id self, SEL) {
  auto push = pushOf(self);
  return push && push->isPushEnabled() ? YES : NO;
}
void setIsPushEnabled(id self, SEL, BOOL enabled) {
  if (auto push = pushOf(self)) push->setIsPushEnabled(enabled != NO);
}
// No data (nil, another class) is an absent token.
void registerAPNSToken(id self, SEL, id token) {
  auto push = pushOf(self);
  if (!push) return;
  auto data = o::dataFrom(token);
  if (!data && token) logWrongClass("registerAPNSToken:", "NSData", token);
  push->registerAPNSToken(data);
}
void getAuthorizationStatus(id self, SEL, BlockPointer completion) {
  auto push = pushOf(self);
  auto function = o::functionFromBlock<void, long>(completion);
  if (!push) return;
  push->getAuthorizationStatus([function](Authorization::Status status) {
    if (function) function(static_cast<long>(status));
  });
}
void canOpenAuthorization(id self, SEL, long options, BlockPointer completion) {
  auto push = pushOf(self);
  auto function = o::functionFromBlock<void, BOOL>(completion);
  if (!push) return;
  // An option outside the three answers false for every status.
  push->canOpenAuthorization(static_cast<Authorization::Options>(options), [function](bool can) {
    if (function) function(can ? YES : NO);
  });
}
void requestAuthorization(id self, SEL, long options, id position, BlockPointer completion) {
  auto push = pushOf(self);
  auto function = o::functionFromBlock<void, BOOL, id>(completion);
  if (!push) return;
  auto where =
      textArgument(position, "requestAuthorizationWithOptions:position:completionHandler:");
  if (!Authorization::options(options)) {
    // Only this door can pass another value: after the request event, it completes at once
    // with false and no error, as nothing was asked.
    push->requestAuthorization(static_cast<Authorization::Options>(options), where, nullptr);
    if (function) function(NO, nil);
    return;
  }
  push->requestAuthorization(
      static_cast<Authorization::Options>(options), where,
      [function](bool granted, std::optional<PushError::Authorization> error) {
        if (!function) return;
        o::AutoreleasePool pool;
        auto instance = error ? o::makeError(PushError::error(*error)) : StrongRef();
        function(granted ? YES : NO, instance.get());
      });
}
// A definition of another class (or nil) schedules nothing.
void addLocalPush(id self, SEL, id pushEntity) {
  auto push = pushOf(self);
  if (!push) return;
  auto model = localPushModelFrom(pushEntity);
  if (!model) {
    logWrongClass("addLocalPushWithPushEntity:", "LocalPushModel", pushEntity);
    return;
  }
  push->addLocalPush(*model);
}
void removeLocalPush(id self, SEL, id identifier) {
  auto push = pushOf(self);
  auto text = textArgument(identifier, "removeLocalPush:");
  if (push && text) push->removeLocalPush(*text);
}
void removeDisturbPush(id self, SEL) {
  if (auto push = pushOf(self)) push->removeDisturbPush();
}
BOOL shouldRemoveNormalDisturbNotificaion(id self, SEL, id request) {
  auto push = pushOf(self);
  auto notificationRequest = o::notificationRequestFrom(request);
  if (!notificationRequest && request) {
    logWrongClass("shouldRemoveNormalDisturbNotificaionWithRequest:", "UNNotificationRequest",
                  request);
  }
  return push && notificationRequest &&
                 push->shouldRemoveNormalDisturbNotificaion(*notificationRequest)
             ? YES
             : NO;
}
id dateFromNotificationRequest(id self, SEL, id request) {
  auto push = pushOf(self);
  auto notificationRequest = o::notificationRequestFrom(request);
  if (!notificationRequest && request) {
    logWrongClass("dateFromNotificationRequest:", "UNNotificationRequest", request);
  }
  if (!push || !notificationRequest) return nil;
  auto date = push->dateFromNotificationRequest(*notificationRequest);
  return date ? o::makeDate(*date).autoreleased() : nil;
}

// The facade of an instance made from the runtime side: its overridable operations go to the
// instance when its class replaces them.
class RuntimePush final : public OVPush {
 public:
  RuntimeSelf runtime;

  void appOpenURL(const platform::URL& url,
                  std::function<void()> liveActivityClickHandler) override {
    static SEL name = o::selector("appOpenURL:liveActivityClickHandler:");
    if (auto self = runtime.overriding(name, implementationOf(&objc::appOpenURL))) {
      o::AutoreleasePool pool;
      auto link = o::makeURL(url);
      BlockPointer handler = liveActivityClickHandler
                                 ? o::makeBlock<void>(std::move(liveActivityClickHandler))
                                 : nullptr;
      o::send<void>(self.get(), name, link.get(), handler);
      if (handler) _Block_release(handler);
      return;
    }
    OVPush::appOpenURL(url, std::move(liveActivityClickHandler));
  }
  void updateLUID(const std::optional<std::string>& luid) override {
    static SEL name = o::selector("updateLUID:");
    if (auto self = runtime.overriding(name, implementationOf(&objc::updateLUID))) {
      o::AutoreleasePool pool;
      auto text = luid ? o::makeString(*luid) : StrongRef();
      o::send<void>(self.get(), name, text.get());
      return;
    }
    OVPush::updateLUID(luid);
  }
  void userNotificationCenter(
      const std::shared_ptr<const platform::UNNotificationResponse>& didReceive) override {
    static SEL name = o::selector("userNotificationCenterWithDidReceive:");
    if (auto self = runtime.overriding(name, implementationOf(&objc::userNotificationCenter))) {
      o::AutoreleasePool pool;
      auto response = o::makeNotificationResponse(didReceive);
      o::send<void>(self.get(), name, response.get());
      return;
    }
    OVPush::userNotificationCenter(didReceive);
  }
  // The application is the process's one application object.
  void didBecomeActive(platform::UIApplication& application) override {
    static SEL name = o::selector("didBecomeActive:");
    if (auto self = runtime.overriding(name, implementationOf(&objc::didBecomeActive))) {
      o::AutoreleasePool pool;
      o::send<void>(self.get(), name, o::sharedApplicationObject());
      return;
    }
    OVPush::didBecomeActive(application);
  }
  void closeActivity() override {
    static SEL name = o::selector("closeActivity");
    if (auto self = runtime.overriding(name, implementationOf(&objc::closeActivity))) {
      o::AutoreleasePool pool;
      o::send<void>(self.get(), name);
      return;
    }
    OVPush::closeActivity();
  }
  void observeActivityToken() override {
    static SEL name = o::selector("observeActivityToken");
    if (auto self = runtime.overriding(name, implementationOf(&objc::observeActivityToken))) {
      o::AutoreleasePool pool;
      o::send<void>(self.get(), name);
      return;
    }
    OVPush::observeActivityToken();
  }
  void showDebugger() override {
    static SEL name = o::selector("showDebugger");
    if (auto self = runtime.overriding(name, implementationOf(&objc::showDebugger))) {
      o::AutoreleasePool pool;
      o::send<void>(self.get(), name);
      return;
    }
    OVPush::showDebugger();
  }
};

id pushInit(id self, SEL) {
  auto push = std::make_shared<RuntimePush>();
  push->runtime.bind(self);
  o::setBox(self, std::make_unique<o::ObjectBox<OVPush>>(std::move(push)));
  return self;
}

}  // namespace

void registerPushClass() {
  gPush = o::registerClass(
      {"OVPush",
       "NSObject",
       {
           o::method("init", &pushInit),
           o::method("appOpenURL:liveActivityClickHandler:", &appOpenURL),
           o::method("updateLUID:", &updateLUID),
           o::method("userNotificationCenterWithDidReceive:", &userNotificationCenter),
           o::method("didBecomeActive:", &didBecomeActive),
           o::method("closeActivity", &closeActivity),
           o::method("observeActivityToken", &observeActivityToken),
           o::method("showDebugger", &showDebugger),
           o::method("isPushEnabled", &isPushEnabled),
           o::method("setIsPushEnabled:", &setIsPushEnabled),
           o::method("registerAPNSToken:", &registerAPNSToken),
           o::method("getAuthorizationStatus:", &getAuthorizationStatus),
           o::method("canOpenAuthorizationWithOptions:completionHandler:", &canOpenAuthorization),
           o::method("requestAuthorizationWithOptions:position:completionHandler:",
                     &requestAuthorization),
           o::method("addLocalPushWithPushEntity:", &addLocalPush),
           o::method("removeLocalPush:", &removeLocalPush),
           o::method("removeDisturbPush", &removeDisturbPush),
           o::method("shouldRemoveNormalDisturbNotificaionWithRequest:",
                     &shouldRemoveNormalDisturbNotificaion),
           o::method("dateFromNotificationRequest:", &dateFromNotificationRequest),
       },
       {
           o::method("shared", &shared),
           o::method("sdkVersion", &sdkVersion),
           o::method("initializeWithProductionId:keyId:secret:isSupportLiveActivity:isDebugMode:"
                     "delegate:",
                     &initialize),
           o::method("isLogEnabled", &isLogEnabled),
           o::method("setIsLogEnabled:", &setIsLogEnabled),
       }});
}

}  // namespace pushkit::objc

namespace pushkit {
Class OVPushClass() { return objc::gPush; }
}  // namespace pushkit

extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_OVPush = 0;
