// The messages every Objective-C developer sends (objc_messages.m, compiled by clang for the GNU
// runtime against the kit's Objective-C header) work: value equality, copies, copy properties,
// introspection, fast enumeration, the subscripting messages, boxed literals, NSLog, blocks the
// kit hands out, shared instances; and what ends the process still does, saying why.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "platform/oslog/os_log.h"
#include "platform/testing/temp_home.h"

extern "C" {
using ObjcFail = void (*)(const char* what);
void objcValuesAreEqualByValue(ObjcFail fail);
void objcCopiesFollowMutability(ObjcFail fail);
void objcCopyPropertyKeepsItsOwnCopy(ObjcFail fail);
void objcIntrospectionAndPerform(ObjcFail fail);
void objcFastEnumeration(ObjcFail fail);
void objcSubscriptMessages(ObjcFail fail);
void objcBoxedLiterals(ObjcFail fail);
void objcLog(void);
void objcKitBlocksCanBeKept(ObjcFail fail);
void objcSharedInstancesIgnoreReleases(ObjcFail fail);
void objcSendUnknownSelector(int which);
void objcMutateWhileEnumerating(void);
}

namespace {

void fail(const char* what) { ADD_FAILURE() << what; }

class ObjcMessagesTest : public ::testing::Test {
 protected:
  platform::testing::TempHome home_;
};

TEST_F(ObjcMessagesTest, ValuesAreEqualByValueWithMatchingHashes) {
  objcValuesAreEqualByValue(&fail);
}

TEST_F(ObjcMessagesTest, CopiesFollowMutability) { objcCopiesFollowMutability(&fail); }

TEST_F(ObjcMessagesTest, CopyPropertiesKeepTheirOwnCopy) { objcCopyPropertyKeepsItsOwnCopy(&fail); }

TEST_F(ObjcMessagesTest, IntrospectionAndPerformSelector) { objcIntrospectionAndPerform(&fail); }

TEST_F(ObjcMessagesTest, FastEnumerationOverArraysAndDictionaryKeys) { objcFastEnumeration(&fail); }

TEST_F(ObjcMessagesTest, SubscriptingMessages) { objcSubscriptMessages(&fail); }

TEST_F(ObjcMessagesTest, BoxedLiteralsOfEveryType) { objcBoxedLiterals(&fail); }

// NSLog writes the message to the system log and, behind the date, the program's name and its
// process and thread ids, to stderr.
TEST_F(ObjcMessagesTest, NSLogWritesTheSystemLogAndStderr) {
  std::mutex mutex;
  std::vector<std::string> logged;
  platform::OSLog::setCaptureHook([&](const platform::OSLogEntry& entry) {
    std::lock_guard lock(mutex);
    logged.push_back(entry.message);
  });
  testing::internal::CaptureStderr();
  objcLog();
  const std::string err = testing::internal::GetCapturedStderr();
  platform::OSLog::flush();
  platform::OSLog::setCaptureHook(nullptr);
  const std::string message = "list has 3 items, c text, 2.5, 12.35%, -4, (null)";
  EXPECT_TRUE(std::regex_match(
      err, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} objc_messages_test\[\d+:\d+\] )" +
                      std::regex_replace(message, std::regex(R"([.()%])"), R"(\$&)") + "\n")))
      << err;
  std::lock_guard lock(mutex);
  EXPECT_NE(std::find(logged.begin(), logged.end(), message), logged.end());
}

TEST_F(ObjcMessagesTest, BlocksTheKitHandsOutCanBeKept) { objcKitBlocksCanBeKept(&fail); }

TEST_F(ObjcMessagesTest, SharedInstancesIgnoreReleasesTheyDoNotOwn) {
  objcSharedInstancesIgnoreReleases(&fail);
}

TEST(ObjcMessagesDeathTest, WhatEndsTheProcessSaysWhy) {
  EXPECT_DEATH(objcSendUnknownSelector(0),
               "\\(instance\\) NSNumber does not recognize frobnicate:");
  EXPECT_DEATH(objcSendUnknownSelector(1), "\\(class\\) NSString does not recognize frobnicate");
  EXPECT_DEATH(objcSendUnknownSelector(2),
               "\\(instance\\) NSObject does not recognize copyWithZone:");
  EXPECT_DEATH(objcMutateWhileEnumerating(),
               "<NSMutableArray: 0x[0-9a-f]+> was mutated while being enumerated");
}

}  // namespace
