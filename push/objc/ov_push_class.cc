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
    // The shared facade lives for the process, and so does its instance: releases its holders
    // do not own leave it alone.
    std::shared_ptr<OVPush> facade(&OVPush::shared(), [](OVPush*) {});
    id made =
        o::makeInstance(gPush, std::make_unique<o::ObjectBox<OVPush>>(std::move(facade))).take();
    o::keepForProcess(made);
    return made;
  }();
  return instance;
}
id sdkVersion(id, SEL) { return o::makeString(OVPush::sdkVersion).autoreleased(); }

// Nil credentials are empty texts, as they are before initialize, and a nil delegate is none.
// Initialization replaces what an earlier one stored, so a credential of another class, or a
// delegate that does not answer logEvent:parameters:, refuses the whole call.
void initialize(id, SEL cmd, id productionId, id keyId, id secret, BOOL isSupportLiveActivity,
                BOOL isDebugMode, id delegate) {
  auto production = textArgument(productionId, cmd);
  auto key = textArgument(keyId, cmd);
  auto signing = textArgument(secret, cmd);
  if (production.refused || key.refused || signing.refused) return;
  if (!isUsableDelegate(delegate)) {
    return logRefused(cmd, "an object answering logEvent:parameters:", delegate);
  }
  OVPush::initialize(production.value.value_or(""), key.value.value_or(""),
                     signing.value.value_or(""), isSupportLiveActivity != NO, isDebugMode != NO,
                     delegateFor(delegate));
}
BOOL isLogEnabled(id, SEL) { return OVPush::isLogEnabled() ? YES : NO; }
void setIsLogEnabled(id, SEL, BOOL enabled) { OVPush::setIsLogEnabled(enabled != NO); }

// Instance operations. The overridable ones run the facade's own C++ operation, so a subclass
// calling super reaches it.

// No URL (nil, another class) has no query, so it is no live-activity link: the handler is not
// called.
void appOpenURL(id self, SEL cmd, id url, BlockPointer liveActivityClickHandler) {
  auto push = pushOf(self);
  if (!push) return;
  auto link = o::urlFrom(url);
  if (!link) {
    if (url) logWrongClass(cmd, "NSURL", url);
    return;
  }
  push->OVPush::appOpenURL(*link, o::functionFromBlock<void>(liveActivityClickHandler));
}
// Nil deletes the user id; an object of another class is refused.
void updateLUID(id self, SEL cmd, id luid) {
  auto push = pushOf(self);
  auto text = textArgument(luid, cmd);
  if (push && !text.refused) push->OVPush::updateLUID(text.value);
}
// No response (nil, another class) is no tap: nothing is logged or reported.
void userNotificationCenter(id self, SEL cmd, id didReceive) {
  auto push = pushOf(self);
  if (!push) return;
  auto response = o::notificationResponseFrom(didReceive);
  if (!response && didReceive) {
    logWrongClass(cmd, "UNNotificationResponse", didReceive);
  }
  push->OVPush::userNotificationCenter(response);
}
// A process has one application object, so any argument (nil, another class: logged) is taken
// as that one: every activation is reported and clears the badge.
void didBecomeActive(id self, SEL cmd, id application) {
  auto push = pushOf(self);
  if (!push) return;
  if (application && !o::isKindOf(application, o::UIApplicationClass())) {
    logWrongClass(cmd, "UIApplication", application);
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
// Nil is an absent token; an object of another class is refused.
void registerAPNSToken(id self, SEL cmd, id token) {
  auto push = pushOf(self);
  auto data = argument(token, &o::dataFrom, cmd, "NSData");
  if (push && !data.refused) push->registerAPNSToken(data.value);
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
// A position of another class counts as none ("void" in the events). An option outside the three
// (only this door can pass one) is a failed request, as the kit reports it: the delegate hears
// of the error 1001 and the block gets NO with that error, on the main queue.
void requestAuthorization(id self, SEL cmd, long options, id position, BlockPointer completion) {
  auto push = pushOf(self);
  auto function = o::functionFromBlock<void, BOOL, id>(completion);
  if (!push) return;
  auto where = o::stringFrom(position);
  if (!where && position) {
    logWrongClass(cmd, "NSString", position);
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
void addLocalPush(id self, SEL cmd, id pushEntity) {
  auto push = pushOf(self);
  if (!push) return;
  auto model = localPushModelFrom(pushEntity);
  if (!model) {
    logWrongClass(cmd, "LocalPushModel", pushEntity);
    return;
  }
  push->addLocalPush(*model);
}
void removeLocalPush(id self, SEL cmd, id identifier) {
  auto push = pushOf(self);
  auto text = textArgument(identifier, cmd);
  if (push && text.value) push->removeLocalPush(*text.value);
}
void removeDisturbPush(id self, SEL) {
  if (auto push = pushOf(self)) push->removeDisturbPush();
}
BOOL shouldRemoveNormalDisturbNotificaion(id self, SEL cmd, id request) {
  auto push = pushOf(self);
  auto notificationRequest = o::notificationRequestFrom(request);
  if (!notificationRequest && request) {
    logWrongClass(cmd, "UNNotificationRequest", request);
  }
  return push && notificationRequest &&
                 push->shouldRemoveNormalDisturbNotificaion(*notificationRequest)
             ? YES
             : NO;
}
id dateFromNotificationRequest(id self, SEL cmd, id request) {
  auto push = pushOf(self);
  auto notificationRequest = o::notificationRequestFrom(request);
  if (!notificationRequest && request) {
    logWrongClass(cmd, "UNNotificationRequest", request);
  }
  if (!push || !notificationRequest) return nil;
  auto date = push->dateFromNotificationRequest(*notificationRequest);
  return date ? o::makeDate(*date).autoreleased() : nil;
}

id pushInit(id self, SEL);

// The methods, each declared once: the class table, the C++ facade's forwarding and the ABI test
// all come from these.
const o::MethodDecl kShared{"shared", &shared};
const o::MethodDecl kSdkVersion{"sdkVersion", &sdkVersion};
const o::MethodDecl kInitialize{
    "initializeWithProductionId:keyId:secret:isSupportLiveActivity:isDebugMode:delegate:",
    &initialize};
const o::MethodDecl kIsLogEnabled{"isLogEnabled", &isLogEnabled};
const o::MethodDecl kSetIsLogEnabled{"setIsLogEnabled:", &setIsLogEnabled};
const o::MethodDecl kInit{"init", &pushInit};
const o::MethodDecl kAppOpenURL{"appOpenURL:liveActivityClickHandler:", &appOpenURL};
const o::MethodDecl kUpdateLUID{"updateLUID:", &updateLUID};
const o::MethodDecl kUserNotificationCenter{"userNotificationCenterWithDidReceive:",
                                            &userNotificationCenter};
const o::MethodDecl kDidBecomeActive{"didBecomeActive:", &didBecomeActive};
const o::MethodDecl kCloseActivity{"closeActivity", &closeActivity};
const o::MethodDecl kObserveActivityToken{"observeActivityToken", &observeActivityToken};
const o::MethodDecl kShowDebugger{"showDebugger", &showDebugger};
const o::MethodDecl kIsPushEnabled{"isPushEnabled", &isPushEnabled};
const o::MethodDecl kSetIsPushEnabled{"setIsPushEnabled:", &setIsPushEnabled};
const o::MethodDecl kRegisterAPNSToken{"registerAPNSToken:", &registerAPNSToken};
const o::MethodDecl kGetAuthorizationStatus{"getAuthorizationStatus:", &getAuthorizationStatus};
const o::MethodDecl kCanOpenAuthorization{"canOpenAuthorizationWithOptions:completionHandler:",
                                          &canOpenAuthorization};
const o::MethodDecl kRequestAuthorization{
    "requestAuthorizationWithOptions:position:completionHandler:", &requestAuthorization};
const o::MethodDecl kAddLocalPush{"addLocalPushWithPushEntity:", &addLocalPush};
const o::MethodDecl kRemoveLocalPush{"removeLocalPush:", &removeLocalPush};
const o::MethodDecl kRemoveDisturbPush{"removeDisturbPush", &removeDisturbPush};
const o::MethodDecl kShouldRemoveNormalDisturbNotificaion{
    "shouldRemoveNormalDisturbNotificaionWithRequest:", &shouldRemoveNormalDisturbNotificaion};
const o::MethodDecl kDateFromNotificationRequest{"dateFromNotificationRequest:",
                                                 &dateFromNotificationRequest};

// The facade of an instance made from the runtime side: its overridable operations go to the
// instance when its class replaces them (the arguments bridged).
class RuntimePush final : public OVPush {
 public:
  RuntimeSelf runtime;

  void appOpenURL(const platform::URL& url,
                  std::function<void()> liveActivityClickHandler) override {
    if (!runtime.forward(kAppOpenURL, [&](auto send) {
          BlockPointer handler =
              liveActivityClickHandler ? o::makeBlock<void>(liveActivityClickHandler) : nullptr;
          send(o::makeURL(url).get(), handler);
          if (handler) _Block_release(handler);
        })) {
      OVPush::appOpenURL(url, std::move(liveActivityClickHandler));
    }
  }
  void updateLUID(const std::optional<std::string>& luid) override {
    if (!runtime.forward(kUpdateLUID,
                         [&](auto send) { send(luid ? o::makeString(*luid).get() : id(nil)); })) {
      OVPush::updateLUID(luid);
    }
  }
  void userNotificationCenter(
      const std::shared_ptr<const platform::UNNotificationResponse>& didReceive) override {
    if (!runtime.forward(kUserNotificationCenter,
                         [&](auto send) { send(o::makeNotificationResponse(didReceive).get()); })) {
      OVPush::userNotificationCenter(didReceive);
    }
  }
  // The application is the process's one application object.
  void didBecomeActive(platform::UIApplication& application) override {
    if (!runtime.forward(kDidBecomeActive,
                         [&](auto send) { send(o::sharedApplicationObject()); })) {
      OVPush::didBecomeActive(application);
    }
  }
  void closeActivity() override {
    if (!runtime.forward(kCloseActivity, [&](auto send) { send(); })) OVPush::closeActivity();
  }
  void observeActivityToken() override {
    if (!runtime.forward(kObserveActivityToken, [&](auto send) { send(); })) {
      OVPush::observeActivityToken();
    }
  }
  void showDebugger() override {
    if (!runtime.forward(kShowDebugger, [&](auto send) { send(); })) OVPush::showDebugger();
  }
};

id pushInit(id self, SEL) {
  auto push = std::make_shared<RuntimePush>();
  push->runtime.bind(self);
  o::setBox(self, std::make_unique<o::ObjectBox<OVPush>>(std::move(push)));
  return self;
}

}  // namespace

KitTable pushTable() {
  return {{"OVPush", "NSObject",
           o::entries(kInit, kAppOpenURL, kUpdateLUID, kUserNotificationCenter, kDidBecomeActive,
                      kCloseActivity, kObserveActivityToken, kShowDebugger, kIsPushEnabled,
                      kSetIsPushEnabled, kRegisterAPNSToken, kGetAuthorizationStatus,
                      kCanOpenAuthorization, kRequestAuthorization, kAddLocalPush, kRemoveLocalPush,
                      kRemoveDisturbPush, kShouldRemoveNormalDisturbNotificaion,
                      kDateFromNotificationRequest),
           o::entries(kShared, kSdkVersion, kInitialize, kIsLogEnabled, kSetIsLogEnabled)}};
}

ORVANTA_OBJC_CLASS_SYMBOL(OVPush);

void registerPushClass() { gPush = o::registerClass(pushTable().table); }

}  // namespace pushkit::objc

namespace pushkit {
Class OVPushClass() { return objc::gPush; }
}  // namespace pushkit
