/*
 * Tests OVPushLogger and sendEvent in the PushKitTest world. While enabled, the logger builds a
 * message, appends it to the accumulated log, calls the added-log handler and then writes a debug
 * entry to the system log; that entry goes to a capture hook if one is set, otherwise to the
 * simulator log file. sendEvent hands the delegate the parameters with sdk_version set to the
 * kit's version before it logs the event line. It holds the delegate weakly and still informs it
 * while logging is off.
 */
#include "OrvantaPushKit/push_events.h"

#include <gtest/gtest.h>

#include "OrvantaPushKit/ov_push_logger.h"
#include "platform/oslog/os_log.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::Dictionary;
using platform::Value;
using pushkit::OVPushLogger;
using pushkit::PushEventName;

class PushLoggerTest : public PushKitTest {};

TEST_F(PushLoggerTest, OffBuildsNothingAndLeavesNoTrace) {
  OVPushLogger::setIsEnabled(false);
  OVPushLogger::setAllLog("kept");
  int handlerCalls = 0, messagesBuilt = 0;
  OVPushLogger::setLogAddedHandler([&] { ++handlerCalls; });
  // The message is passed as a closure; while the logger is disabled the closure never runs, the
  // handler is not called and the stored log stays as it was.
  OVPushLogger::addLog([&] {
    ++messagesBuilt;
    return std::string("x");
  });
  EXPECT_EQ(messagesBuilt, 0);
  EXPECT_EQ(handlerCalls, 0);
  EXPECT_EQ(OVPushLogger::allLog(), "kept");
}

TEST_F(PushLoggerTest, OnAppendsThenCallsTheHandlerThenWritesTheSystemLog) {
  std::vector<platform::OSLogEntry> entries;
  std::string logSeenByHandler;
  platform::OSLog::setCaptureHook([&](const platform::OSLogEntry& e) { entries.push_back(e); });
  OVPushLogger::setLogAddedHandler([&] {
    logSeenByHandler = OVPushLogger::allLog();
    EXPECT_TRUE(entries.empty());  // the system log comes after the handler
  });
  OVPushLogger::addLog([] { return "a"; });
  platform::OSLog::setCaptureHook(nullptr);

  // Each message is followed by a blank line, which is the separator logLines splits on.
  EXPECT_EQ(OVPushLogger::allLog(), "a\n\n");
  EXPECT_EQ(logSeenByHandler, "a\n\n");
  ASSERT_EQ(entries.size(), 1u);
  // The subsystem is the bundle identifier that PushKitTest writes into Info.json, and each
  // message carries an "[OVPush]: " prefix.
  EXPECT_EQ(entries[0].subsystem, "com.orvanta.pushtest");
  EXPECT_EQ(entries[0].category, "OVPush");
  EXPECT_EQ(entries[0].type, platform::OSLogType::debug);
  EXPECT_EQ(entries[0].message, "[OVPush]: a");

  // With no handler set, addLog still appends.
  OVPushLogger::setLogAddedHandler(nullptr);
  OVPushLogger::setAllLog("");
  OVPushLogger::addLog([] { return "b"; });
  EXPECT_EQ(OVPushLogger::allLog(), "b\n\n");
}

TEST_F(PushLoggerTest, WithoutACaptureTheSystemLogGoesToTheSimulatorLogFile) {
  OVPushLogger::addLog([] { return "to the file"; });
  // Flushed so that the entry is on disk before the file is read; each line of the file is one
  // JSON object.
  platform::OSLog::flush();
  std::ifstream file(home_.path() / "Logs" / "system.log");
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  auto parsed = platform::JSONSerialization::jsonObject(line);
  ASSERT_TRUE(parsed && parsed->asDictionary());
  EXPECT_EQ(*(*parsed)["message"], Value("[OVPush]: to the file"));
  EXPECT_EQ(*(*parsed)["subsystem"], Value("com.orvanta.pushtest"));
  EXPECT_EQ(*(*parsed)["category"], Value("OVPush"));
  EXPECT_EQ(*(*parsed)["type"], Value("Debug"));
}

TEST_F(PushLoggerTest, ConcurrentWritersLoseNoMessage) {
  std::atomic<int> handled{0};
  OVPushLogger::setLogAddedHandler([&] { ++handled; });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    // Four threads write 50 messages each, and all 200 must be both handled and kept in the log.
    writers.emplace_back([t] {
      for (int i = 0; i < 50; ++i)
        OVPushLogger::addLog([&] { return std::to_string(t * 100 + i); });
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(handled, 200);
  EXPECT_EQ(logLines().size(), 200u);
}

class PushEventsTest : public PushKitTest {};

TEST_F(PushEventsTest, DelegateFirstWithSDKVersionThenTheEventLine) {
  std::vector<std::string> order;
  OVPushLogger::setLogAddedHandler([&] { order.push_back("log"); });
  struct OrderDelegate : pushkit::PushDelegate {
    std::vector<std::string>* order;
    platform::Dictionary got;
    void logEvent(const std::string&, const platform::Dictionary& p) override {
      order->push_back("delegate");
      got = p;
    }
  };
  auto delegate = std::make_shared<OrderDelegate>();
  delegate->order = &order;
  pushkit::PushDelegateReference::set(delegate);

  pushkit::sendEvent(PushEventName::btnClick,
                     {{"state", 1}, {"position", "home"}, {"sdk_version", "0.0.1"}});
  EXPECT_EQ(order, (std::vector<std::string>{"delegate", "log"}));
  // "state" stays an integer; a caller's "sdk_version" is replaced in place.
  EXPECT_EQ(*delegate->got.find("state"), Value(1));
  EXPECT_EQ(*delegate->got.find("sdk_version"), Value("1.9.3.0"));
  // The logged text keeps insertion order, quotes strings and writes numbers bare.
  EXPECT_EQ(logLines().back(),
            "[Event] Name: vmr_btn_click, Parameters: [\"state\": 1, \"position\": \"home\", "
            "\"sdk_version\": \"1.9.3.0\"]");
}

TEST_F(PushEventsTest, DelegateHearsEventsWhileLoggingIsOff) {
  OVPushLogger::setIsEnabled(false);
  pushkit::sendEvent(PushEventName::requestPermission, {{"type", "normal"}, {"position", "void"}});
  auto events = delegate_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "vmr_request_permission");
  EXPECT_EQ(events[0].parameters,
            (Dictionary{{"type", "normal"}, {"position", "void"}, {"sdk_version", "1.9.3.0"}}));
  // The delegate still gets the event while nothing is written to the log.
  EXPECT_EQ(OVPushLogger::allLog(), "");
}

TEST_F(PushEventsTest, AReleasedDelegateIsNotKeptAlive) {
  auto delegate = std::make_shared<RecordingDelegate>();
  std::weak_ptr<RecordingDelegate> watch = delegate;
  pushkit::PushDelegateReference::set(delegate);
  delegate.reset();
  // The reference did not keep the delegate alive, and sending afterwards still logs the event
  // line.
  EXPECT_TRUE(watch.expired());
  pushkit::sendEvent(PushEventName::liveActivityClick, {{"type", ""}});
  EXPECT_EQ(logLines().back(),
            "[Event] Name: vmr_live_activity_click, Parameters: [\"type\": \"\", "
            "\"sdk_version\": \"1.9.3.0\"]");
}

TEST_F(PushEventsTest, NamesAndLiveActivityPermission) {
  const char* names[] = {
      "vmr_app_start",  "vmr_request_permission",  "vmr_request_permission_error", "vmr_btn_click",
      "vmr_push_click", "vmr_live_activity_click", "vmr_live_activity_permission"};
  // Enum values 0 to 6 map, in order, to the names above.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(pushkit::rawValue(static_cast<PushEventName>(i)), names[i]);

  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    auto profile = platform::DeviceProfile::current();
    profile.raw.set("areActivitiesEnabled", enabled);
    platform::DeviceProfile::setCurrent(profile);
    // have_permission mirrors the device profile's areActivitiesEnabled flag as "yes" or "no".
    EXPECT_EQ(
        pushkit::liveActivityPermissionParameters(),
        (Dictionary{{"have_permission", enabled ? "yes" : "no"}, {"sdk_version", "1.9.3.0"}}));
  }
}

}  // namespace
