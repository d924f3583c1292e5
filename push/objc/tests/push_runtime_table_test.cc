// Every class and selector of the kit resolves in the object runtime with its type encoding.
#include <gtest/gtest.h>

#include <string>

#include "OrvantaPushKit/runtime_classes.h"
#include "platform/objc/runtime.h"

namespace {

struct Row {
  const char* cls;
  const char* selector;
  bool classMethod;
  const char* types;
};

// Types: @ object, C BOOL, q NSInteger / 64-bit integer, v void, @? block, : selector.
const Row kRows[] = {
    {"OVPushData", "isContentAvailableWithUserInfo:", true, "C@:@"},
    {"OVPushData", "initWithUserInfo:", false, "@@:@"},
    {"OVPushData", "isContentAvailable", false, "C@:"},
    {"OVPushData", "pushId", false, "@@:"},
    {"OVPushData", "title", false, "@@:"},
    {"OVPushData", "content", false, "@@:"},
    {"OVPushData", "eventURLString", false, "@@:"},
    {"OVPushData", "smallImageURLString", false, "@@:"},
    {"OVPushData", "bigImageURLString", false, "@@:"},
    {"OVPushData", "contentId", false, "@@:"},
    {"OVPushData", "setContentId:", false, "v@:@"},
    {"OVPushData", "style", false, "q@:"},
    {"OVPushData", "sound", false, "@@:"},
    {"OVPushData", "extensionMessage", false, "@@:"},
    {"OVPushData", "disturbType", false, "q@:"},
    {"OVPushData", "imageURLString", false, "@@:"},
    {"UNMutableNotificationContent", "setId:", false, "v@:@"},
    {"UNMutableNotificationContent", "setContentId:", false, "v@:@"},
    {"UNMutableNotificationContent", "setImageURL:withIdentifier:", false, "v@:@@"},
    {"UNMutableNotificationContent", "setExtensionMessage:", false, "v@:@"},
    {"UNMutableNotificationContent", "setDistrubType:", false, "v@:q"},
    {"UNNotificationContent", "extensionMessage", false, "@@:"},
    {"UNNotificationContent", "disturbType", false, "q@:"},
    {"OVNotificationService", "didReceiveNotificationRequest:withContentHandler:", false, "v@:@@?"},
    {"OVNotificationService", "serviceExtensionTimeWillExpire", false, "v@:"},
    {"OVNotificationService", "handleDataWithData:", false, "v@:@"},
    {"OVNotificationService", "logEvent:parameters:", false, "v@:@@"},
    {"OVNotificationService", "downloadFileWithUrl:handler:", false, "v@:@@?"},
    {"OVNotificationService", "contentHandler", false, "@?@:"},
    {"OVNotificationService", "setContentHandler:", false, "v@:@?"},
    {"OVNotificationService", "bestAttemptContent", false, "@@:"},
    {"OVNotificationService", "setBestAttemptContent:", false, "v@:@"},
    {"OVPushLogger", "addLogWithLog:", true, "v@:@?"},
    {"OVPushLogger", "isEnabled", true, "C@:"},
    {"OVPushLogger", "setIsEnabled:", true, "v@:C"},
    {"OVPushLogger", "allLog", true, "@@:"},
    {"OVPushLogger", "setAllLog:", true, "v@:@"},
    {"OVPushLogger", "logAddedHandler", true, "@?@:"},
    {"OVPushLogger", "setLogAddedHandler:", true, "v@:@?"},
    {"LocalPushModel", "generatePushEntityFromJsonWithJsonDict:", true, "@@:@"},
    {"LocalPushModel", "init", false, "@@:"},
    {"LocalPushModel", "id", false, "@@:"},
    {"LocalPushModel", "setId:", false, "v@:@"},
    {"LocalPushModel", "alarmTime", false, "q@:"},
    {"LocalPushModel", "setAlarmTime:", false, "v@:q"},
    {"LocalPushModel", "isRepeat", false, "C@:"},
    {"LocalPushModel", "setIsRepeat:", false, "v@:C"},
    {"LocalPushModel", "repeatInterval", false, "q@:"},
    {"LocalPushModel", "setRepeatInterval:", false, "v@:q"},
    {"LocalPushModel", "extensionMessage", false, "@@:"},
    {"LocalPushModel", "setExtensionMessage:", false, "v@:@"},
    {"LocalPushModel", "disturbType", false, "q@:"},
    {"LocalPushModel", "setDisturbType:", false, "v@:q"},
    {"LocalPushModel", "contentMap", false, "@@:"},
    {"LocalPushModel", "setContentMap:", false, "v@:@"},
    {"LocalPushModel", "interruptionLevel", false, "q@:"},
    {"LocalPushModel", "setInterruptionLevel:", false, "v@:q"},
    {"LocalPushConentModel", "generatePushEntityFromJsonWithJsonDict:", true, "@@:@"},
    {"LocalPushConentModel", "init", false, "@@:"},
    {"LocalPushConentModel", "title", false, "@@:"},
    {"LocalPushConentModel", "setTitle:", false, "v@:@"},
    {"LocalPushConentModel", "content", false, "@@:"},
    {"LocalPushConentModel", "setContent:", false, "v@:@"},
    {"LocalPushConentModel", "largeIcon", false, "@@:"},
    {"LocalPushConentModel", "setLargeIcon:", false, "v@:@"},
    {"LocalPushConentModel", "contentImage", false, "@@:"},
    {"LocalPushConentModel", "setContentImage:", false, "v@:@"},
    {"LocalPushConentModel", "sound", false, "@@:"},
    {"LocalPushConentModel", "setSound:", false, "v@:@"},
    {"OVPush", "shared", true, "@@:"},
    {"OVPush", "sdkVersion", true, "@@:"},
    {"OVPush", "init", false, "@@:"},
    {"OVPush",
     "initializeWithProductionId:keyId:secret:isSupportLiveActivity:isDebugMode:delegate:", true,
     "v@:@@@CC@"},
    {"OVPush", "isLogEnabled", true, "C@:"},
    {"OVPush", "setIsLogEnabled:", true, "v@:C"},
    {"OVPush", "appOpenURL:liveActivityClickHandler:", false, "v@:@@?"},
    {"OVPush", "updateLUID:", false, "v@:@"},
    {"OVPush", "userNotificationCenterWithDidReceive:", false, "v@:@"},
    {"OVPush", "didBecomeActive:", false, "v@:@"},
    {"OVPush", "closeActivity", false, "v@:"},
    {"OVPush", "observeActivityToken", false, "v@:"},
    {"OVPush", "showDebugger", false, "v@:"},
    {"OVPush", "isPushEnabled", false, "C@:"},
    {"OVPush", "setIsPushEnabled:", false, "v@:C"},
    {"OVPush", "registerAPNSToken:", false, "v@:@"},
    {"OVPush", "getAuthorizationStatus:", false, "v@:@?"},
    {"OVPush", "canOpenAuthorizationWithOptions:completionHandler:", false, "v@:q@?"},
    {"OVPush", "requestAuthorizationWithOptions:position:completionHandler:", false, "v@:q@@?"},
    {"OVPush", "addLocalPushWithPushEntity:", false, "v@:@"},
    {"OVPush", "removeLocalPush:", false, "v@:@"},
    {"OVPush", "removeDisturbPush", false, "v@:"},
    {"OVPush", "shouldRemoveNormalDisturbNotificaionWithRequest:", false, "C@:@"},
    {"OVPush", "dateFromNotificationRequest:", false, "@@:@"},
};

TEST(PushRuntimeTable, EverySelectorResolvesWithItsTypes) {
  ASSERT_NE(pushkit::OVPushClass(), Nil);  // the libraries registered their classes at load
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.classMethod ? "+[" : "-[") + row.cls + " " + row.selector + "]");
    Class cls = objc_getClass(row.cls);
    ASSERT_NE(cls, Nil);
    Class holder = row.classMethod ? object_getClass(reinterpret_cast<id>(cls)) : cls;
    SEL selector = sel_registerName(row.selector);
    EXPECT_TRUE(class_respondsToSelector(holder, selector));
    Method method = row.classMethod ? class_getClassMethod(cls, selector)
                                    : class_getInstanceMethod(cls, selector);
    ASSERT_NE(method, nullptr);
    EXPECT_STREQ(method_getTypeEncoding(method), row.types);
  }
}

TEST(PushRuntimeTable, ClassesDeriveAsTheKitSays) {
  const struct {
    const char* cls;
    const char* superclass;
  } kinds[] = {
      {"OVPushData", "NSObject"},
      {"OVNotificationService", "UNNotificationServiceExtension"},
      {"OVPushLogger", "NSObject"},
      {"LocalPushModel", "NSObject"},
      {"LocalPushConentModel", "NSObject"},
      {"OVPush", "NSObject"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.cls);
    Class cls = objc_getClass(kind.cls);
    ASSERT_NE(cls, Nil);
    EXPECT_STREQ(class_getName(class_getSuperclass(cls)), kind.superclass);
  }
}

TEST(PushRuntimeTable, PushDelegateRequiresLogEvent) {
  Protocol* protocol = objc_getProtocol("PushDelegate");
  ASSERT_NE(protocol, nullptr);
  EXPECT_EQ(protocol, pushkit::PushDelegateProtocol());
  auto description =
      protocol_getMethodDescription(protocol, sel_registerName("logEvent:parameters:"), YES, YES);
  ASSERT_NE(description.name, nullptr);
  EXPECT_STREQ(description.types, "v@:@@");
}

}  // namespace
