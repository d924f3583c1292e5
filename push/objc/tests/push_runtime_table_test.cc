// Every method the kit declares for the object runtime is what the runtime resolves: on the
// class (or category) its table names, on the instance or class side, with the type encoding
// its signature gives and the kit's own implementation.
#include <gtest/gtest.h>

#include <string>

#include "OrvantaPushKit/runtime_classes.h"
#include "kit_classes.h"
#include "platform/objc/runtime.h"

namespace {

using pushkit::objc::KitTable;

void expectRegistered(Class cls, const platform::objc::MethodEntry& entry, bool classSide) {
  SCOPED_TRACE(std::string(classSide ? "+" : "-") + entry.name);
  SEL selector = sel_registerName(entry.name);
  Class holder = classSide ? object_getClass(reinterpret_cast<id>(cls)) : cls;
  EXPECT_TRUE(class_respondsToSelector(holder, selector));
  Method method = class_getInstanceMethod(holder, selector);
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method_getImplementation(method), entry.implementation);
  EXPECT_STREQ(method_getTypeEncoding(method), entry.types.c_str());
}

TEST(PushRuntimeTable, EveryDeclaredMethodIsRegisteredAsDeclared) {
  ASSERT_NE(pushkit::OVPushClass(), Nil);  // the libraries registered their classes at load
  auto tables = pushkit::objc::coreClassTables();
  for (auto& table : pushkit::objc::facadeClassTables()) tables.push_back(std::move(table));
  for (const KitTable& kit : tables) {
    SCOPED_TRACE(kit.table.name);
    Class cls = objc_getClass(kit.table.name);
    ASSERT_NE(cls, Nil);
    if (!kit.category) {
      EXPECT_STREQ(class_getName(class_getSuperclass(cls)), kit.table.superclass);
    }
    for (const auto& entry : kit.table.instanceMethods) expectRegistered(cls, entry, false);
    for (const auto& entry : kit.table.classMethods) expectRegistered(cls, entry, true);
  }
}

// The encodings follow the C types the Objective-C header declares: spot checks of each kind.
TEST(PushRuntimeTable, TypeEncodingsFollowTheHeadersTypes) {
  const struct {
    const char* cls;
    const char* selector;
    bool classMethod;
    const char* types;
  } rows[] = {
      {"OVPush",
       "initializeWithProductionId:keyId:secret:isSupportLiveActivity:isDebugMode:delegate:", true,
       "v@:@@@CC@"},
      {"OVPush", "requestAuthorizationWithOptions:position:completionHandler:", false, "v@:q@@?"},
      {"OVPush", "shouldRemoveNormalDisturbNotificaionWithRequest:", false, "C@:@"},
      {"OVNotificationService", "contentHandler", false, "@?@:"},
      {"LocalPushModel", "alarmTime", false, "q@:"},
      {"UNMutableNotificationContent", "setDistrubType:", false, "v@:q"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.selector);
    Class cls = objc_getClass(row.cls);
    ASSERT_NE(cls, Nil);
    SEL selector = sel_registerName(row.selector);
    Method method = row.classMethod ? class_getClassMethod(cls, selector)
                                    : class_getInstanceMethod(cls, selector);
    ASSERT_NE(method, nullptr);
    EXPECT_STREQ(method_getTypeEncoding(method), row.types);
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
