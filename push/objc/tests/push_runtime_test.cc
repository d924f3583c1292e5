// The kit through the object runtime: each selector runs the C++ operation, runtime subclasses
// are honoured where the kit calls an overridable operation, bad use gets the kit's treatment of
// a value of the wrong type, and nothing bridged is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "OrvantaPushKit/live_activity_attributes.h"
#include "OrvantaPushKit/ov_notification_service.h"
#include "OrvantaPushKit/ov_push.h"
#include "OrvantaPushKit/ov_push_persistent_data.h"
#include "OrvantaPushKit/ov_push_request.h"
#include "OrvantaPushKit/push_content_extensions.h"
#include "OrvantaPushKit/push_error.h"
#include "OrvantaPushKit/runtime_classes.h"
#include "OrvantaPushKit/token_manager.h"
#include "platform/activitykit/activity.h"
#include "platform/foundation/description.h"
#include "platform/objc/block.h"
#include "platform/objc/box.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation.h"
#include "platform/objc/usernotifications.h"
#include "platform/oslog/os_log.h"
#include "platform/uikit/application.h"
#include "platform/usernotifications/notification_center.h"
#include "platform/usernotifications/notification_trigger.h"
#include "push_test_support.h"

namespace {

namespace o = platform::objc;
using o::StrongRef;
using platform::Dictionary;
using platform::Value;
using namespace pushtest;

// Shorthands for selector lookup, a Class used as a receiver, and text bridging. textOf answers
// "<not a text>" when the object is not a string, so a wrong class shows up as a failed comparison
// instead of an empty optional.
SEL sel(const char* name) { return o::selector(name); }
id cls(Class c) { return reinterpret_cast<id>(c); }
StrongRef text(const char* value) { return o::makeString(value); }
std::string textOf(id object) { return o::stringFrom(object).value_or("<not a text>"); }

// A runtime subclass made from the test: `name` under `superclass`, with `methods`.
Class subclass(const char* name, Class superclass, std::vector<o::MethodEntry> methods) {
  // A class name can be registered only once per process. A second call with the same name returns
  // the class already made, which keeps its first method list.
  if (Class known = objc_getClass(name)) return known;
  return o::registerClass({name, class_getName(superclass), std::move(methods)});
}

// new returns an object the caller owns, so adopt takes over that reference without retaining
// again.
StrongRef make(Class c) { return StrongRef::adopt(o::send<id>(cls(c), sel("new"))); }

class PushRuntimeTest : public PushKitTest {
 protected:
  // Resets each process-wide setting these tests change before the base fixture's own teardown:
  // activities, the live-activity flag, the permission prompt answer and the settings-URL answer.
  // Later tests then start from the defaults.
  void TearDown() override {
    platform::ActivityCenter::current().reset();
    pushkit::TokenManager::shared().setIsLiveActivityEnabled(false);
    platform::UNUserNotificationCenter::current().setPromptAnswer(std::nullopt);
    platform::UIApplication::shared().setURLAnswer("app-settings", std::nullopt);
    PushKitTest::TearDown();
  }
  // Replaces only the system version in the current device profile and keeps its other fields.
  void useSystem(const char* version) {
    auto profile = platform::DeviceProfile::current();
    profile.systemVersion = version;
    platform::DeviceProfile::setCurrent(profile);
  }
  // Objects autoreleased during a test are released when the fixture, and this pool with it, is
  // destroyed.
  o::AutoreleasePool pool_;
};

// A tap on a one-shot local notification carrying `userInfo`, made through the runtime.
StrongRef tapOn(Dictionary userInfo) {
  // The request built here has the identifier n-1 and a non-repeating 3600-second trigger. The
  // facade override test expects that identifier.
  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  content->setTitle("Daily Sudoku");
  content->setUserInfo(std::move(userInfo));
  auto request = o::makeNotificationRequest(std::make_shared<platform::UNNotificationRequest>(
      "n-1", content, platform::UNTimeIntervalNotificationTrigger::make(3600, false)));
  // responseWithRequest: does not hand over ownership, so the result is taken with
  // StrongRef::retained.
  return StrongRef::retained(o::send<id>(cls(o::UNNotificationResponseClass()),
                                         sel("responseWithRequest:"), request.get()));
}

TEST_F(PushRuntimeTest, PayloadParsesAsTheKitDoesAndWrongClassesCountAsAbsent) {
  // The style is given as the text "4" and the disturb type as the number 7. Both read back as
  // integers. Both image keys are present.
  auto userInfo = o::makeDictionary(
      Dictionary{{"vmr_id", "p1"},
                 {"vmr_style", "4"},
                 {"vmr_image_url", "https://x/s.png"},
                 {"vmr_big_image_url", "https://x/b.png"},
                 {"vmr_disturb_type", 7},
                 {"aps", Dictionary{{"content-available", 1}, {"sound", "chime"}}}});
  auto data =
      StrongRef::adopt(o::send<id>(o::send<id>(cls(pushkit::OVPushDataClass()), sel("alloc")),
                                   sel("initWithUserInfo:"), userInfo.get()));
  EXPECT_EQ(textOf(o::send<id>(data.get(), sel("pushId"))), "p1");
  EXPECT_EQ(o::send<long>(data.get(), sel("style")), 4);
  // With both image keys present, imageURLString answers the big-image URL.
  EXPECT_EQ(textOf(o::send<id>(data.get(), sel("imageURLString"))), "https://x/b.png");
  EXPECT_EQ(o::send<long>(data.get(), sel("disturbType")), 7);
  EXPECT_EQ(textOf(o::send<id>(data.get(), sel("sound"))), "chime");
  // A missing event URL answers nil, not an empty text.
  EXPECT_EQ(o::send<id>(data.get(), sel("eventURLString")), nil);
  // A class method that reads the content-available flag from the raw user info under aps, without
  // parsing a payload.
  EXPECT_TRUE(o::send<BOOL>(cls(pushkit::OVPushDataClass()), sel("isContentAvailableWithUserInfo:"),
                            userInfo.get()));
  o::send<void>(data.get(), sel("setContentId:"), text("c9").get());
  EXPECT_EQ(textOf(o::send<id>(data.get(), sel("contentId"))), "c9");

  // A number where the user info is due: a payload without keys.
  auto number = o::makeNumber(Value(3));
  // A number passed where the user info is due parses as a payload with no keys. The defaults
  // follow: push id "void", style 1 and an empty image URL.
  auto defaults =
      StrongRef::adopt(o::send<id>(o::send<id>(cls(pushkit::OVPushDataClass()), sel("alloc")),
                                   sel("initWithUserInfo:"), number.get()));
  EXPECT_EQ(textOf(o::send<id>(defaults.get(), sel("pushId"))), "void");
  EXPECT_EQ(o::send<long>(defaults.get(), sel("style")), 1);
  EXPECT_EQ(textOf(o::send<id>(defaults.get(), sel("imageURLString"))), "");
  // A nil receiver answers nil or 0.
  EXPECT_EQ(o::send<long>(nil, sel("style")), 0);
  EXPECT_EQ(o::send<id>(nil, sel("pushId")), nil);
}

TEST_F(PushRuntimeTest, ContentExtensionsWriteTheKitsKeys) {
  auto content = make(o::UNMutableNotificationContentClass());
  o::send<void>(content.get(), sel("setId:"), text("p2").get());
  // The setters write into the content's user info. Below, vmr_id and vmr_extension_msg are read
  // from it directly.
  o::send<void>(content.get(), sel("setDistrubType:"), 2L);
  o::send<void>(content.get(), sel("setExtensionMessage:"),
                o::makeDictionary(Dictionary{{"screen", "home"}}).get());
  EXPECT_EQ(o::send<long>(content.get(), sel("disturbType")), 2);
  EXPECT_EQ(o::dictionaryFrom(o::send<id>(content.get(), sel("extensionMessage"))),
            (Dictionary{{"screen", "home"}}));
  // No message removes the key; a number where the identifier is due writes nothing.
  o::send<void>(content.get(), sel("setExtensionMessage:"), nil);
  o::send<void>(content.get(), sel("setId:"), o::makeNumber(Value(5)).get());
  // Reads the C++ content's user info itself, so the stored keys are checked and not only the
  // getters.
  auto userInfo = o::mutableNotificationContentFrom(content.get())->userInfo();
  EXPECT_FALSE(userInfo.contains("vmr_extension_msg"));
  // The number sent to setId: was refused, so vmr_id still holds "p2".
  EXPECT_EQ(*userInfo.find("vmr_id")->asString(), "p2");
}

TEST_F(PushRuntimeTest, ModelsFromJsonAndTheirFields) {
  Class model = pushkit::LocalPushModelClass();
  // The entry under "b" is a text, not a dictionary. It is left out, so the map holds only the
  // variant under "a".
  auto json = o::makeDictionary(Dictionary{
      {"id", "m1"},
      {"alarmTime", 4102444800000LL},
      {"interruptionLevel", 2},
      {"contentMap", Dictionary{{"a", Dictionary{{"title", "T"}, {"content", "C"}}}, {"b", "x"}}}});
  id built = o::send<id>(cls(model), sel("generatePushEntityFromJsonWithJsonDict:"), json.get());
  EXPECT_EQ(textOf(o::send<id>(built, sel("id"))), "m1");
  EXPECT_EQ(o::send<long long>(built, sel("alarmTime")), 4102444800000LL);
  EXPECT_EQ(o::send<long>(built, sel("interruptionLevel")), 2);
  id map = o::send<id>(built, sel("contentMap"));
  EXPECT_EQ(o::send<unsigned long>(map, sel("count")), 1u);
  id variant = o::send<id>(map, sel("objectForKey:"), text("a").get());
  EXPECT_TRUE(o::isKindOf(variant, pushkit::LocalPushConentModelClass()));
  EXPECT_EQ(textOf(o::send<id>(variant, sel("title"))), "T");
  EXPECT_EQ(textOf(o::send<id>(variant, sel("largeIcon"))), "");  // present and empty
  // A key missing from the variant's dictionary answers nil for sound, while largeIcon answers an
  // empty text.
  EXPECT_EQ(o::send<id>(variant, sel("sound")), nil);

  // A number where the dictionary is due: the factory's defaults.
  id defaults = o::send<id>(cls(model), sel("generatePushEntityFromJsonWithJsonDict:"),
                            o::makeNumber(Value(1)).get());
  // The factory's defaults when the argument is not a dictionary: id "void" and interruption level
  // 1.
  EXPECT_EQ(textOf(o::send<id>(defaults, sel("id"))), "void");
  EXPECT_EQ(o::send<long>(defaults, sel("interruptionLevel")), 1);

  // The setters: a content map of variants comes back with the same instances.
  auto plain = make(model);
  // An instance made with new has an empty id, unlike the factory's default of "void".
  EXPECT_EQ(textOf(o::send<id>(plain.get(), sel("id"))), "");
  auto variantB = make(pushkit::LocalPushConentModelClass());
  // valueFrom wraps the instance itself, so the getter must give back the same pointer, not an
  // equal copy.
  o::send<void>(plain.get(), sel("setContentMap:"),
                o::makeDictionary(Dictionary{{"b", o::valueFrom(variantB.get())}}).get());
  id mapBack = o::send<id>(plain.get(), sel("contentMap"));
  EXPECT_EQ(o::send<unsigned long>(mapBack, sel("count")), 1u);
  EXPECT_EQ(o::send<id>(mapBack, sel("objectForKey:"), text("b").get()), variantB.get());
  o::send<void>(plain.get(), sel("setExtensionMessage:"),
                o::makeDictionary(Dictionary{{"a", "x"}}).get());
  EXPECT_EQ(o::dictionaryFrom(o::send<id>(plain.get(), sel("extensionMessage"))),
            (Dictionary{{"a", "x"}}));
  // 7 is stored and read back as given. The setter keeps it although the factory's default is 1.
  o::send<void>(plain.get(), sel("setInterruptionLevel:"), 7L);
  EXPECT_EQ(o::send<long>(plain.get(), sel("interruptionLevel")), 7);
}

// Every selector whose absent argument deletes or resets something refuses an object of the
// wrong class: it is logged and nothing stored changes, while nil still means absent.
TEST_F(PushRuntimeTest, WrongClassesAreRefusedAndNothingStoredChanges) {
  // Collects the system log through a hook, so each case can look for its refusal message. The
  // mutex guards the vector because the hook may be called from the logging side.
  std::mutex mutex;
  std::vector<std::string> systemLog;
  platform::OSLog::setCaptureHook([&](const platform::OSLogEntry& entry) {
    std::lock_guard lock(mutex);
    systemLog.push_back(entry.message);
  });
  id push = o::send<id>(cls(pushkit::OVPushClass()), sel("shared"));
  id logger = cls(pushkit::OVPushLoggerClass());
  auto content = make(o::UNMutableNotificationContentClass());
  auto service = make(pushkit::OVNotificationServiceClass());
  auto model = make(pushkit::LocalPushModelClass());
  auto variant = make(pushkit::LocalPushConentModelClass());
  auto kept = make(pushkit::LocalPushConentModelClass());
  // Builds a sender for a one-object setter on a fixed receiver. Each case sends its arranged
  // value, its wrong object and nil through it.
  auto setText = [](id receiver, const char* name) {
    return [receiver, name](id value) { o::send<void>(receiver, sel(name), value); };
  };
  // Two senders for the kit's initializer. The first puts its argument in the secret position. The
  // second puts it in the delegate position, with S2 as the secret.
  auto initialize = [](id secret) {
    o::send<void>(cls(pushkit::OVPushClass()),
                  sel("initializeWithProductionId:keyId:secret:isSupportLiveActivity:"
                      "isDebugMode:delegate:"),
                  text("P").get(), text("K").get(), secret, BOOL(NO), BOOL(NO), id(nil));
  };
  auto initializeWithDelegate = [](id delegate) {
    o::send<void>(cls(pushkit::OVPushClass()),
                  sel("initializeWithProductionId:keyId:secret:isSupportLiveActivity:"
                      "isDebugMode:delegate:"),
                  text("P").get(), text("K").get(), text("S2").get(), BOOL(NO), BOOL(NO), delegate);
  };
  // A block setter sent an object where its block is due.
  auto setBlock = [](id receiver, const char* name) {
    // The object pointer is passed as if it were a block. The setter must recognise by the
    // object's class that no block was given.
    return [receiver, name](id value) {
      o::send<void>(receiver, sel(name), reinterpret_cast<o::BlockPointer>(value));
    };
  };
  // Joins the three stored credentials with "|", so one text compares them all. After initialize
  // with "S" it reads "P|K|S", and after a nil secret it reads "P|K|".
  auto credentials = [] {
    return pushkit::PushCredentials::productionId() + "|" + pushkit::PushCredentials::keyId() +
           "|" + pushkit::PushCredentials::secret();
  };
  // Answers the content map's size, followed by " kept" while key "c" still maps to the kept
  // instance. It reads "1 kept" as arranged and "0" after nil.
  auto mapText = [&] {
    id map = o::send<id>(model.get(), sel("contentMap"));
    return std::to_string(o::send<unsigned long>(map, sel("count"))) +
           (o::send<id>(map, sel("objectForKey:"), text("c").get()) == kept.get() ? " kept" : "");
  };
  // Each case sends kept as a text when it is not empty, records stored, and sends wrong. It then
  // expects stored to be unchanged and a refusal in the log. Finally it sends nil and expects
  // afterNil.
  struct Case {
    const char* selector;
    std::function<void(id)> send;
    std::function<std::string()> stored;
    std::string kept;      // the value arranged before the wrong one is sent
    StrongRef wrong;       // an object of another class
    std::string afterNil;  // what nil leaves
  };
  // A case with an empty kept has its value arranged before the loop, where a text cannot express
  // it. setAllLog: keeps "kept" until nil clears it to "".
  const Case cases[] = {
      {"updateLUID:", setText(push, "updateLUID:"),
       [] {
         return pushkit::OVPushPersistentData::string(pushkit::OVPushPersistentData::kLuid)
             .value_or("<none>");
       },
       "U1", o::makeNumber(Value(12345)), "<none>"},
      {"registerAPNSToken:", setText(push, "registerAPNSToken:"),
       [&] {
         // Arranged below as the bytes A1 B2. The text "a1b2" has the wrong class even though it
         // spells those bytes.
         auto token = messaging_->apnsToken();
         return token ? platform::description(Value(*token)) : "<none>";
       },
       "", text("a1b2"), "<none>"},
      {"setAllLog:", setText(logger, "setAllLog:"), [] { return pushkit::OVPushLogger::allLog(); },
       "kept", o::makeNumber(Value(1)), ""},
      {"initializeWithProductionId: (secret)", initialize, credentials, "S",
       o::makeNumber(Value(7)), "P|K|"},
      {"initializeWithProductionId: (delegate)", initializeWithDelegate, credentials, "",
       o::makeNumber(Value(7)), "P|K|S2"},
      {"setLogAddedHandler:", setBlock(logger, "setLogAddedHandler:"),
       [] { return pushkit::OVPushLogger::logAddedHandler() ? "a handler" : "<none>"; }, "",
       o::makeNumber(Value(1)), "<none>"},
      {"setContentHandler:", setBlock(service.get(), "setContentHandler:"),
       [&] {
         // Reads the handler from the C++ service behind the instance, not through the runtime
         // getter.
         auto handler = std::static_pointer_cast<pushkit::OVNotificationService>(
                            o::serviceExtensionFrom(service.get()))
                            ->contentHandler();
         return handler ? "a handler" : "<none>";
       },
       "", o::makeNumber(Value(1)), "<none>"},
      {"setExtensionMessage: (content)", setText(content.get(), "setExtensionMessage:"),
       [&] {
         // The content's extension message is arranged below as screen = home. nil removes it.
         auto message = pushkit::extensionMessage(*o::notificationContentFrom(content.get()));
         return message ? message->at("screen") : "<none>";
       },
       "", o::makeNumber(Value(1)), "<none>"},
      {"setBestAttemptContent:", setText(service.get(), "setBestAttemptContent:"),
       [&] {
         // The C++ service keeps the content arranged below, titled "best". A text sent in its
         // place is refused.
         auto best = o::serviceExtensionFrom(service.get());
         auto attempt =
             std::static_pointer_cast<pushkit::OVNotificationService>(best)->bestAttemptContent();
         return attempt ? attempt->title() : "<none>";
       },
       "", text("not content"), "<none>"},
      {"setId:", setText(model.get(), "setId:"),
       [&] { return textOf(o::send<id>(model.get(), sel("id"))); }, "m1", o::makeNumber(Value(1)),
       ""},
      {"setExtensionMessage: (model)", setText(model.get(), "setExtensionMessage:"),
       [&] {
         // The wrong dictionary holds a number under n. The whole dictionary is refused, so the
         // stored {a: kept} stays. nil leaves an empty dictionary, described "[:]", rather than
         // nil.
         return platform::description(
             Value(o::dictionaryFrom(o::send<id>(model.get(), sel("extensionMessage"))).value()));
       },
       "", o::makeDictionary(Dictionary{{"a", "x"}, {"n", 1}}), "[:]"},
      {"setContentMap:", setText(model.get(), "setContentMap:"), mapText, "",
       o::makeDictionary(Dictionary{{"c", o::valueFrom(variant.get())}, {"n", 1}}), "0"},
      {"setTitle:", setText(kept.get(), "setTitle:"),
       [&] { return textOf(o::send<id>(kept.get(), sel("title"))); }, "T", o::makeNumber(Value(1)),
       ""},
      {"setSound:", setText(kept.get(), "setSound:"),
       [&] { return o::stringFrom(o::send<id>(kept.get(), sel("sound"))).value_or("<none>"); },
       "chime", o::makeNumber(Value(1)), "<none>"},
  };
  // What each case keeps, where a text argument cannot say it.
  o::send<void>(push, sel("registerAPNSToken:"), o::makeData(platform::Data{0xA1, 0xB2}).get());
  // The test releases its block right after the setter. The "a handler" reading during the loop
  // therefore relies on the logger keeping its own reference.
  o::BlockPointer handler = o::makeBlock<void>([] {});
  o::send<void>(logger, sel("setLogAddedHandler:"), handler);
  _Block_release(handler);
  o::BlockPointer contentHandler = o::makeBlock<void, id>([](id) {});
  o::send<void>(service.get(), sel("setContentHandler:"), contentHandler);
  _Block_release(contentHandler);
  o::send<void>(content.get(), sel("setExtensionMessage:"),
                o::makeDictionary(Dictionary{{"screen", "home"}}).get());
  // The best-attempt content is made in C++ and then wrapped. Its title "best" is what the case
  // compares.
  auto best =
      o::makeMutableNotificationContent(std::make_shared<platform::UNMutableNotificationContent>());
  o::mutableNotificationContentFrom(best.get())->setTitle("best");
  o::send<void>(service.get(), sel("setBestAttemptContent:"), best.get());
  o::send<void>(model.get(), sel("setExtensionMessage:"),
                o::makeDictionary(Dictionary{{"a", "kept"}}).get());
  o::send<void>(model.get(), sel("setContentMap:"),
                o::makeDictionary(Dictionary{{"c", o::valueFrom(kept.get())}}).get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    // Arranges the value through the same setter, for example "U1" for updateLUID:.
    if (!c.kept.empty()) c.send(text(c.kept.c_str()).get());
    const std::string before = c.stored();
    {
      std::lock_guard lock(mutex);
      // Cleared right before the wrong send, so an earlier case's refusal cannot satisfy this
      // case's check.
      systemLog.clear();
    }
    c.send(c.wrong.get());
    EXPECT_EQ(c.stored(), before);
    // Flushed before reading, so log lines still buffered have reached the hook.
    platform::OSLog::flush();
    {
      std::lock_guard lock(mutex);
      const bool refusalLogged = std::any_of(systemLog.begin(), systemLog.end(), [](auto& line) {
        return line.find("refused, nothing was changed") != std::string::npos;
      });
      EXPECT_TRUE(refusalLogged);
    }
    // nil still counts as absent and removes or resets the stored value, unlike the wrong object.
    c.send(nil);
    EXPECT_EQ(c.stored(), c.afterNil);
  }
  // Removes the hook before mutex and systemLog, which its lambda references, go out of scope.
  platform::OSLog::setCaptureHook(nullptr);
}

// An app lists and removes from Objective-C what addLocalPushWithPushEntity: scheduled, through
// the notification centre's own calls.
TEST_F(PushRuntimeTest, PendingRequestsAreListedAndRemovedThroughTheCentre) {
  // Pins the clock, so scheduling the two models does not depend on the real date.
  platform::Clock::setNow(*platform::Clock::parse("2026-03-27T10:00:00Z"));
  id push = o::send<id>(cls(pushkit::OVPushClass()), sel("shared"));
  id center =
      o::send<id>(cls(o::UNUserNotificationCenterClass()), sel("currentNotificationCenter"));
  // currentNotificationCenter must answer the same object each time.
  EXPECT_EQ(center,
            o::send<id>(cls(o::UNUserNotificationCenterClass()), sel("currentNotificationCenter")));
  for (const char* identifier : {"first", "second"}) {
    auto json = o::makeDictionary(
        Dictionary{{"id", identifier},
                   {"alarmTime", 4102444800000LL},
                   {"contentMap", Dictionary{{"a", Dictionary{{"title", "Daily"}}}}}});
    id model = o::send<id>(cls(pushkit::LocalPushModelClass()),
                           sel("generatePushEntityFromJsonWithJsonDict:"), json.get());
    o::send<void>(push, sel("addLocalPushWithPushEntity:"), model);
  }
  // Lists the pending requests through the runtime call, each one as "identifier title". The
  // answer arrives through the completion block, so it is stored under a mutex and awaited with
  // pumpUntil.
  auto pending = [&] {
    std::mutex mutex;
    std::optional<std::vector<std::string>> listed;
    o::BlockPointer completion = o::makeBlock<void, id>([&](id requests) {
      std::vector<std::string> identifiers;
      const unsigned long count = o::send<unsigned long>(requests, sel("count"));
      for (unsigned long i = 0; i < count; ++i) {
        id request = o::send<id>(requests, sel("objectAtIndex:"), i);
        identifiers.push_back(
            textOf(o::send<id>(request, sel("identifier"))) + " " +
            textOf(o::send<id>(o::send<id>(request, sel("content")), sel("title"))));
      }
      std::lock_guard lock(mutex);
      listed = std::move(identifiers);
    });
    o::send<void>(center, sel("getPendingNotificationRequestsWithCompletionHandler:"), completion);
    // The test's own reference is dropped right after the send. The completion is still expected
    // to run.
    _Block_release(completion);
    EXPECT_TRUE(pumpUntil([&] {
      std::lock_guard lock(mutex);
      return listed.has_value();
    }));
    std::lock_guard lock(mutex);
    // A timeout gives "<no answer>", which shows up as a failed comparison.
    return listed.value_or(std::vector<std::string>{"<no answer>"});
  };
  EXPECT_EQ(pending(), (std::vector<std::string>{"first Daily", "second Daily"}));
  // Identifiers that are not all texts are refused: nothing is removed.
  o::send<void>(center, sel("removePendingNotificationRequestsWithIdentifiers:"),
                o::makeArray(platform::Array{Value("first"), Value(2)}).get());
  // One entry is not a text, so the whole list is refused and both requests remain.
  EXPECT_EQ(pending().size(), 2u);
  o::send<void>(center, sel("removePendingNotificationRequestsWithIdentifiers:"),
                o::makeArray(platform::Array{Value("first"), Value("unknown")}).get());
  // An unknown identifier is ignored, and only "first" is removed.
  EXPECT_EQ(pending(), (std::vector<std::string>{"second Daily"}));
  o::send<void>(center, sel("removeAllPendingNotificationRequests"));
  EXPECT_TRUE(pending().empty());
  // Restores the real clock for later tests.
  platform::Clock::setNow(std::nullopt);
}

// A getter that returns an autoreleased text, as getters return objects the caller does not own.
id overriddenTitle(id, SEL) { return o::makeString("Overridden title").autoreleased(); }

// The scheduler reads a variant's title through the runtime, so a subclass's getter is what the
// notification shows.
TEST_F(PushRuntimeTest, SchedulerReadsTheVariantSubclassesOverride) {
  platform::Clock::setNow(*platform::Clock::parse("2026-03-27T10:00:00Z"));
  Class titled = subclass("TitledVariant", pushkit::LocalPushConentModelClass(),
                          {o::method("title", &overriddenTitle)});
  auto variant = make(titled);
  // The stored title is set, yet the scheduled notification must show the subclass getter's title
  // instead.
  o::send<void>(variant.get(), sel("setTitle:"), text("Stored title").get());
  o::send<void>(variant.get(), sel("setContent:"), text("Body").get());
  auto model = make(pushkit::LocalPushModelClass());
  o::send<void>(model.get(), sel("setId:"), text("titled").get());
  o::send<void>(model.get(), sel("setAlarmTime:"), 4102444800000LL);
  o::send<void>(model.get(), sel("setContentMap:"),
                o::makeDictionary(Dictionary{{"c", o::valueFrom(variant.get())}}).get());
  variant = StrongRef();  // the model keeps the instance alive

  id push = o::send<id>(cls(pushkit::OVPushClass()), sel("shared"));
  o::send<void>(push, sel("addLocalPushWithPushEntity:"), model.get());
  // A number where the model is due schedules nothing, so exactly one request is pending.
  o::send<void>(push, sel("addLocalPushWithPushEntity:"), o::makeNumber(Value(1)).get());

  std::optional<std::vector<platform::UNNotificationRequest>> pending;
  std::mutex mutex;
  // Reads the centre directly in C++, to see what was actually scheduled.
  platform::UNUserNotificationCenter::current().getPendingNotificationRequests([&](auto requests) {
    std::lock_guard lock(mutex);
    pending = std::move(requests);
  });
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard lock(mutex);
    return pending.has_value();
  }));
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ(pending->front().identifier(), "titled");
  EXPECT_EQ(pending->front().content().title(), "Overridden title");
  // The body still comes from the stored content, because the subclass replaces only title.
  EXPECT_EQ(pending->front().content().body(), "Body");
  platform::Clock::setNow(std::nullopt);
}

std::vector<std::string> gHooked;

// Replaces handleDataWithData:. It records the push id, then retitles the best-attempt content
// through the runtime. The content handler must receive that retitled content.
void hookedHandleData(id self, SEL, id data) {
  gHooked.push_back(textOf(o::send<id>(data, sel("pushId"))));
  id content = o::send<id>(self, sel("bestAttemptContent"));
  o::send<void>(content, sel("setTitle:"), o::makeString("hooked").autoreleased());
}

// The road calls handleData through the runtime: a subclass's hook runs and its change is
// delivered; the kit's own class delivers the content unchanged.
TEST_F(PushRuntimeTest, ServiceSubclassHookIsCalledByTheRoad) {
  gHooked.clear();
  Class hooked = subclass("HookedService", pushkit::OVNotificationServiceClass(),
                          {o::method("handleDataWithData:", &hookedHandleData)});
  // The same steps run on the subclass and then on the kit's own class. Only the subclass runs the
  // hook, so gHooked ends with exactly one "p5".
  for (Class c : {hooked, pushkit::OVNotificationServiceClass()}) {
    SCOPED_TRACE(class_getName(c));
    auto instance = make(c);
    // didReceive is called on the C++ service directly. The service must still find the subclass's
    // method through the instance behind it.
    auto service = o::serviceExtensionFrom(instance.get());
    ASSERT_TRUE(service);
    auto content = std::make_shared<platform::UNMutableNotificationContent>();
    content->setTitle("original");
    content->setUserInfo({{"vmr_id", "p5"}, {"vmr_style", "1"}});
    std::string delivered;
    // delivered is checked right after this call without pumping, so the content handler has to
    // run before didReceive returns.
    service->didReceive(platform::UNNotificationRequest("r", content),
                        [&](auto shown) { delivered = shown->title(); });
    EXPECT_EQ(delivered, c == hooked ? "hooked" : "original");
  }
  EXPECT_EQ(gHooked, std::vector<std::string>{"p5"});
}

std::mutex gEventsMutex;
std::vector<std::pair<std::string, Dictionary>> gEvents;

// Installed below as an instance method in one test and as a class method in another. Parameters
// that are not a dictionary are recorded as an empty one.
void recordEvent(id, SEL, id name, id parameters) {
  std::lock_guard lock(gEventsMutex);
  gEvents.emplace_back(textOf(name), o::dictionaryFrom(parameters).value_or(Dictionary()));
}

// Initializes the kit with `delegate` (any object answering +/-logEvent:parameters:).
void initializeKit(id delegate) {
  o::send<void>(cls(pushkit::OVPushClass()),
                sel("initializeWithProductionId:keyId:secret:isSupportLiveActivity:isDebugMode:"
                    "delegate:"),
                text(kProductionId).get(), text(kKeyId).get(), text(kSecret).get(), BOOL(NO),
                BOOL(NO), delegate);
}

// Asks the shared facade for permission from `position`; whether its answer came.
bool askPermission(id position) {
  // Answers whether the completion ran before pumpUntil gave up. The test's block reference is
  // released right after the send.
  id push = o::send<id>(cls(pushkit::OVPushClass()), sel("shared"));
  bool done = false;
  o::BlockPointer completion = o::makeBlock<void, BOOL, id>([&](BOOL, id) { done = true; });
  o::send<void>(push, sel("requestAuthorizationWithOptions:position:completionHandler:"), 0L,
                position, completion);
  _Block_release(completion);
  return pumpUntil([&] { return done; });
}

TEST_F(PushRuntimeTest, DelegateObjectIsHeldWeaklyAndReceivesEvents) {
  {
    std::lock_guard lock(gEventsMutex);
    gEvents.clear();
  }
  Class delegateClass = subclass("RecordingDelegateObject", objc_getClass("NSObject"),
                                 {o::method("logEvent:parameters:", &recordEvent)});
  auto delegate = make(delegateClass);
  initializeKit(delegate.get());
  // The retain count stays at 1 after initialization, so the kit has not retained the delegate.
  EXPECT_EQ(o::send<unsigned long>(delegate.get(), sel("retainCount")), 1u);

  platform::UNUserNotificationCenter::current().setPromptAnswer(
      platform::UNUserNotificationCenter::PromptAnswer::grant);
  // A granted prompt produces two events in this order: the permission request, then the button
  // click.
  ASSERT_TRUE(askPermission(text("here").get()));
  {
    std::lock_guard lock(gEventsMutex);
    ASSERT_EQ(gEvents.size(), 2u);
    EXPECT_EQ(gEvents[0].first, "vmr_request_permission");
    EXPECT_EQ(gEvents[1].first, "vmr_btn_click");
    const Value* state = gEvents[1].second.find("state");
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->isInteger());  // an integer, not a text
    // The click event also carries the kit's version text under sdk_version.
    EXPECT_EQ(*gEvents[1].second.find("sdk_version")->asString(), "1.9.3.0");
  }
  delegate = StrongRef();  // the host app lets its delegate go
  // The delegate is gone, so the second request must add no event. The kit's own log still records
  // the click.
  ASSERT_TRUE(askPermission(nil));
  std::lock_guard lock(gEventsMutex);
  EXPECT_EQ(gEvents.size(), 2u);
  EXPECT_TRUE(logged("[Event] Name: vmr_btn_click"));
}

// A class answering +logEvent:parameters: is a delegate too: it receives the events, and the kit's
// weak hold on it leaves the class as it was.
TEST_F(PushRuntimeTest, DelegateClassObjectReceivesEventsAndStaysIntact) {
  {
    std::lock_guard lock(gEventsMutex);
    gEvents.clear();
  }
  Class delegateClass = objc_getClass("RecordingDelegateClass");
  if (!delegateClass) {
    // The method goes in the class-method list, the fourth field, so the class object itself
    // answers +logEvent:parameters:. The instance list stays empty.
    delegateClass = o::registerClass({"RecordingDelegateClass",
                                      "NSObject",
                                      {},
                                      {o::method("logEvent:parameters:", &recordEvent)}});
  }
  // Recorded before the kit takes its weak hold on the class object and compared afterwards, to
  // show the class is unchanged.
  Class superclass = class_getSuperclass(delegateClass);
  initializeKit(cls(delegateClass));
  platform::UNUserNotificationCenter::current().setPromptAnswer(
      platform::UNUserNotificationCenter::PromptAnswer::grant);
  ASSERT_TRUE(askPermission(text("here").get()));
  EXPECT_EQ(class_getSuperclass(delegateClass), superclass);
  std::lock_guard lock(gEventsMutex);
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_EQ(gEvents[0].first, "vmr_request_permission");
  EXPECT_EQ(gEvents[1].first, "vmr_btn_click");
}

TEST_F(PushRuntimeTest, PermissionAnswersCarryRawValuesAndErrorObjects) {
  id push = o::send<id>(cls(pushkit::OVPushClass()), sel("shared"));
  // -1 stands for "no answer yet". The block receives the raw status value, which must be 0 here.
  long status = -1;
  o::BlockPointer statusBlock = o::makeBlock<void, long>([&](long value) { status = value; });
  o::send<void>(push, sel("getAuthorizationStatus:"), statusBlock);
  _Block_release(statusBlock);
  ASSERT_TRUE(pumpUntil([&] { return status >= 0; }));
  EXPECT_EQ(status, 0);  // not determined

  // The settings page cannot be opened: false and the kit's error 1002, before the call returns.
  platform::UIApplication::shared().setURLAnswer("app-settings",
                                                 platform::UIApplication::URLAnswer::cannotOpen);
  std::optional<platform::Error> error;
  std::optional<bool> granted;
  o::BlockPointer block = o::makeBlock<void, BOOL, id>([&](BOOL ok, id failure) {
    granted = ok != NO;
    error = o::errorFrom(failure);
  });
  // Option 1 with a nil position, while the settings URL answers that it cannot open.
  o::send<void>(push, sel("requestAuthorizationWithOptions:position:completionHandler:"), 1L, nil,
                block);
  ASSERT_TRUE(granted.has_value());
  EXPECT_FALSE(*granted);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->domain, pushkit::PushError::errorDomain());
  EXPECT_EQ(error->code, 1002);
  // The error object carries only its domain and code, with no user info.
  EXPECT_TRUE(error->userInfo.empty());

  _Block_release(block);
}

// An option no case has (only a bare integer can make one) is a failed request, and the block
// and the delegate say so alike: the delegate hears of the error 1001, the block gets NO with
// that error, both on the main queue.
TEST_F(PushRuntimeTest, UnknownPermissionOptionFailsAlikeForBlockAndDelegate) {
  id push = o::send<id>(cls(pushkit::OVPushClass()), sel("shared"));
  std::optional<bool> granted;
  std::optional<platform::Error> error;
  bool onMain = false;
  // Records the thread the block runs on, to compare with the delegate's delivery.
  o::BlockPointer block = o::makeBlock<void, BOOL, id>([&](BOOL ok, id failure) {
    granted = ok != NO;
    error = o::errorFrom(failure);
    onMain = platform::isMainThread();
  });
  o::send<void>(push, sel("requestAuthorizationWithOptions:position:completionHandler:"), 7L,
                text("here").get(), block);
  _Block_release(block);
  // Unlike the 1002 case, this answer is awaited by pumping the main loop.
  ASSERT_TRUE(pumpUntil([&] { return granted.has_value(); }));
  EXPECT_FALSE(*granted);
  EXPECT_TRUE(onMain);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->domain, pushkit::PushError::errorDomain());
  EXPECT_EQ(error->code, 1001);
  // The delegate receives one error event, carrying the same localized description as the block's
  // error and the position text. No click event is sent.
  auto failures = events("vmr_request_permission_error");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(*failures[0].parameters.find("error"), Value(error->localizedDescription()));
  EXPECT_EQ(*failures[0].parameters.find("position"), Value("here"));
  EXPECT_TRUE(events("vmr_btn_click").empty());
}

TEST_F(PushRuntimeTest, LoggerThroughTheRuntime) {
  Class logger = pushkit::OVPushLoggerClass();
  int made = 0;
  // Counts its own calls. The logger must call the block only when it is enabled.
  o::BlockPointer message = o::makeBlock<id>([&] {
    ++made;
    return o::makeString("from a block").autoreleased();
  });
  // While the logger is disabled, addLogWithLog: does not even evaluate the block, so made stays
  // 0.
  o::send<void>(cls(logger), sel("setIsEnabled:"), BOOL(NO));
  o::send<void>(cls(logger), sel("addLogWithLog:"), message);
  EXPECT_EQ(made, 0);
  int added = 0;
  o::BlockPointer handler = o::makeBlock<void>([&] { ++added; });
  o::send<void>(cls(logger), sel("setLogAddedHandler:"), handler);
  _Block_release(handler);
  o::send<void>(cls(logger), sel("setIsEnabled:"), BOOL(YES));
  // nil clears the log first, so the final text holds only this one entry.
  o::send<void>(cls(logger), sel("setAllLog:"), nil);
  o::send<void>(cls(logger), sel("addLogWithLog:"), message);
  _Block_release(message);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(added, 1);
  // Each entry is appended as the message followed by two newlines.
  EXPECT_EQ(textOf(o::send<id>(cls(logger), sel("allLog"))), "from a block\n\n");
  // The getter still answers the block set above, even though the test has released its own
  // reference.
  EXPECT_NE(o::send<o::BlockPointer>(cls(logger), sel("logAddedHandler")), nullptr);
}

TEST_F(PushRuntimeTest, AppOpenURLReportsLiveActivityLinksAndCallsTheHandler) {
  struct Case {
    const char* name;
    StrongRef url;
    bool withHandler;
    std::optional<std::string> type;  // nothing: ignored, the handler is not called
  };
  auto url = [](const char* text) { return o::makeURL(*platform::URL::string(text)); };
  // Only source=liveactivity in exactly that case counts, so "LiveActivity" is another link. The
  // type parameter becomes the event's type, and a missing type reports "".
  const Case cases[] = {
      {"a live-activity link", url("orvantagrid://open?source=liveactivity&type=daily"), true,
       "daily"},
      {"without a handler", url("orvantagrid://open?source=liveactivity"), false, ""},
      {"another link", url("orvantagrid://open?source=LiveActivity&type=daily"), true,
       std::nullopt},
      {"nil", StrongRef(), true, std::nullopt},
      {"a text where the URL is due", text("orvantagrid://open?source=liveactivity"), true,
       std::nullopt},
  };
  auto push = make(pushkit::OVPushClass());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recording delegate for each case, so events() sees only that case's events.
    delegate_ = std::make_shared<RecordingDelegate>();
    pushkit::PushDelegateReference::set(delegate_);
    int handled = 0;
    o::BlockPointer handler = c.withHandler ? o::makeBlock<void>([&] { ++handled; }) : nullptr;
    o::send<void>(push.get(), sel("appOpenURL:liveActivityClickHandler:"), c.url.get(), handler);
    if (handler) _Block_release(handler);
    auto clicks = events("vmr_live_activity_click");
    // A live-activity link reports one click event whether or not a handler was given.
    ASSERT_EQ(clicks.size(), c.type ? 1u : 0u);
    if (c.type) {
      EXPECT_EQ(*clicks[0].parameters.find("type"), Value(*c.type));
    }
    // The handler runs only for a live-activity link, and only when one was passed.
    EXPECT_EQ(handled, c.type && c.withHandler ? 1 : 0);
  }
}

TEST_F(PushRuntimeTest, TappedNotificationIsReportedAsTheKitReportsIt) {
  auto push = make(pushkit::OVPushClass());
  // No response and an object of another class are no taps: nothing is logged or reported.
  o::send<void>(push.get(), sel("userNotificationCenterWithDidReceive:"), nil);
  o::send<void>(push.get(), sel("userNotificationCenterWithDidReceive:"),
                o::makeNumber(Value(1)).get());
  // Neither the nil response nor the number produced a log line.
  EXPECT_FALSE(logged("userNotificationCenter: "));

  // Style "4" is reported as kind "bigimage". The request from tapOn, which has a time-interval
  // trigger, is reported as type "local".
  auto response = tapOn({{"vmr_id", "tap-1"}, {"vmr_style", "4"}, {"vmr_content_id", "c-1"}});
  ASSERT_TRUE(response);
  EXPECT_EQ(textOf(o::send<id>(response.get(), sel("actionIdentifier"))),
            platform::UNNotificationDefaultActionIdentifier);
  o::send<void>(push.get(), sel("userNotificationCenterWithDidReceive:"), response.get());
  // The log line carries the C++ response's description after the prefix.
  EXPECT_TRUE(logged("userNotificationCenter: " +
                     o::notificationResponseFrom(response.get())->description()));
  // The click event arrives later, on the main thread, so it is awaited.
  ASSERT_TRUE(pumpUntil([&] { return !events("vmr_push_click").empty(); }));
  auto clicks = events("vmr_push_click");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_TRUE(clicks[0].onMain);
  const Dictionary& p = clicks[0].parameters;
  EXPECT_EQ(*p.find("push_id"), Value("tap-1"));
  EXPECT_EQ(*p.find("content_id"), Value("c-1"));
  EXPECT_EQ(*p.find("type"), Value("local"));
  EXPECT_EQ(*p.find("kind"), Value("bigimage"));
  // Reaches the C++ facade behind the instance, to check that the app-start source now records
  // this notification's push id.
  auto facade = o::objectOf<pushkit::OVPush>(push.get(), pushkit::OVPushClass());
  ASSERT_TRUE(facade->appStartManager()->source().isNotification());
  EXPECT_EQ(facade->appStartManager()->source().notification->data.pushId(), "tap-1");
}

TEST_F(PushRuntimeTest, DidBecomeActiveClearsTheBadgeAndReportsTheActivation) {
  struct Case {
    const char* name;
    StrongRef application;
  };
  // The process has one application object, so nil and a wrong class stand for it.
  const Case cases[] = {
      {"the application", StrongRef::retained(o::sharedApplicationObject())},
      {"nil", StrongRef()},
      {"a text where the application is due", text("app")},
  };
  auto& app = platform::UIApplication::shared();
  std::size_t starts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is cleared per case, so the "didBecomeActive" found below comes from this case.
    pushkit::OVPushLogger::setAllLog("");
    // The badge is set to 3 in every case, so clearing it to 0 is seen each time.
    ASSERT_TRUE(app.setApplicationIconBadgeNumber(3));
    auto push = make(pushkit::OVPushClass());  // a facade of its own: its first activation
    o::send<void>(push.get(), sel("didBecomeActive:"), c.application.get());
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(logged("didBecomeActive"));
    // starts counts the app-start events seen so far. Each new facade's first activation must add
    // exactly one.
    ASSERT_TRUE(pumpUntil([&] { return events("vmr_app_start").size() == starts + 1; }));
    ++starts;
    auto facade = o::objectOf<pushkit::OVPush>(push.get(), pushkit::OVPushClass());
    EXPECT_TRUE(facade->appStartManager()->isEventLogged());
    EXPECT_TRUE(facade->userTracker()->isFinishedLaunch());
  }
}

TEST_F(PushRuntimeTest, LiveActivitySelectorsEndActivitiesAndRegisterTokens) {
  using LiveActivity = platform::Activity<pushkit::LiveActivityAttributes>;
  const std::string_view type = pushkit::LiveActivityAttributes::typeName;
  // Live activities are enabled and a LUID is set before the selectors run.
  pushkit::TokenManager::shared().setIsLiveActivityEnabled(true);
  pushkit::TokenManager::shared().updateLUID("U1");
  for (const char* system : {"17.4", "17.1"}) {
    SCOPED_TRACE(system);
    // On 17.4 the token observer is registered and the activities end. On 17.1 neither happens.
    const bool available = std::string(system) == "17.4";
    platform::ActivityCenter::current().reset();
    pushkit::OVPushLogger::setAllLog("");
    useSystem(system);
    ASSERT_TRUE(LiveActivity::request({"one"}, {{"daily"}}));
    ASSERT_TRUE(LiveActivity::request({"two"}, {{"daily"}}));
    auto push = make(pushkit::OVPushClass());
    o::send<void>(push.get(), sel("closeActivity"));
    o::send<void>(push.get(), sel("observeActivityToken"));
    EXPECT_EQ(platform::ActivityCenter::current().pushToStartTokenObservers(type),
              available ? 1u : 0u);
    if (!available) {
      // Runs the main loop for 50 ms with a condition that is never true, giving any ending a
      // chance to happen before checking that none did.
      platform::RunLoop::runMainUntil([] { return false; }, 50ms);
      EXPECT_EQ(LiveActivity::activities().size(), 2u);
      continue;
    }
    ASSERT_TRUE(pumpUntil([] { return LiveActivity::activities().empty(); }));
    // Both requested activities were ended through the activity centre.
    EXPECT_EQ(platform::ActivityCenter::current().endings().size(), 2u);
    // A token sent through the centre is logged in hex, so the byte A1 appears as "a1".
    platform::ActivityCenter::current().sendPushToStartToken(type, platform::Data{0xA1});
    EXPECT_TRUE(pumpUntil([] { return logged("[Token] 注册 pushToStartToken: a1"); }));
    // Stops the token updates, so no observer carries over into the next iteration or test.
    platform::ActivityCenter::current().endPushToStartTokenUpdates(type);
  }
}

std::vector<std::string> gOverrides;

// Records the URL and calls the bridged handler, so the test can see that the C++ callback crossed
// as a block.
void overrideAppOpenURL(id, SEL, id url, o::BlockPointer handler) {
  gOverrides.push_back("appOpenURL: " + o::urlFrom(url)->absoluteString());
  o::callBlock<void>(handler);
}
void overrideUpdateLUID(id, SEL, id luid) { gOverrides.push_back("updateLUID: " + textOf(luid)); }
void overrideTap(id, SEL, id response) {
  gOverrides.push_back(
      "userNotificationCenterWithDidReceive: " +
      o::notificationResponseFrom(response)->notification().request().identifier());
}
void overrideDidBecomeActive(id, SEL, id application) {
  // Compares the argument against the process's one application object, to check that the C++
  // application was bridged to it.
  gOverrides.push_back(std::string("didBecomeActive: ") +
                       (application == o::sharedApplicationObject() ? "the application" : "?"));
}
void overrideCloseActivity(id, SEL) { gOverrides.push_back("closeActivity"); }
void overrideObserveActivityToken(id, SEL) { gOverrides.push_back("observeActivityToken"); }
void overrideShowDebugger(id, SEL) { gOverrides.push_back("showDebugger"); }

// The facade's overridable operations, called on the C++ object of a runtime subclass's
// instance, run the subclass's methods with the arguments bridged; the kit's own class runs the
// kit's operation.
TEST_F(PushRuntimeTest, FacadeSubclassOverridesAreHonouredFromCpp) {
  gOverrides.clear();
  Class recording =
      subclass("RecordingPush", pushkit::OVPushClass(),
               {o::method("appOpenURL:liveActivityClickHandler:", &overrideAppOpenURL),
                o::method("updateLUID:", &overrideUpdateLUID),
                o::method("userNotificationCenterWithDidReceive:", &overrideTap),
                o::method("didBecomeActive:", &overrideDidBecomeActive),
                o::method("closeActivity", &overrideCloseActivity),
                o::method("observeActivityToken", &overrideObserveActivityToken),
                o::method("showDebugger", &overrideShowDebugger)});
  auto& app = platform::UIApplication::shared();
  ASSERT_TRUE(app.setApplicationIconBadgeNumber(2));
  for (Class c : {recording, pushkit::OVPushClass()}) {
    SCOPED_TRACE(class_getName(c));
    auto instance = make(c);
    // The C++ facade behind the instance. Calls made on it must reach the subclass's methods when
    // its class replaces them.
    auto push = o::objectOf<pushkit::OVPush>(instance.get(), pushkit::OVPushClass());
    ASSERT_TRUE(push);
    int handled = 0;
    push->appOpenURL(*platform::URL::string("orvantagrid://x?source=push"), [&] { ++handled; });
    push->updateLUID("U7");
    // tapOn's request has the identifier n-1, which the override records.
    push->userNotificationCenter(o::notificationResponseFrom(tapOn({}).get()));
    push->didBecomeActive(app);
    push->closeActivity();
    push->observeActivityToken();
    push->showDebugger();
    if (c == recording) {
      EXPECT_EQ(handled, 1);  // the handler crossed as a block
      // The override of didBecomeActive: does not clear the badge, so it stays 2. The kit's own
      // class clears it to 0.
      EXPECT_EQ(app.applicationIconBadgeNumber(), 2);
    } else {
      EXPECT_EQ(handled, 0);  // no live-activity link
      EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    }
    // Ends the token updates that observeActivityToken may have started, so no observer outlives
    // the iteration.
    platform::ActivityCenter::current().endPushToStartTokenUpdates(
        pushkit::LiveActivityAttributes::typeName);
  }
  // Only the subclass records anything: once per operation, in call order.
  EXPECT_EQ(gOverrides, (std::vector<std::string>{
                            "appOpenURL: orvantagrid://x?source=push",
                            "updateLUID: U7",
                            "userNotificationCenterWithDidReceive: n-1",
                            "didBecomeActive: the application",
                            "closeActivity",
                            "observeActivityToken",
                            "showDebugger",
                        }));
}

TEST_F(PushRuntimeTest, UnknownSelectorToAKitObjectAborts) {
  id push = o::send<id>(cls(pushkit::OVPushClass()), sel("shared"));
  // An unknown selector ends the process with a message naming the instance side, the class and
  // the selector.
  EXPECT_DEATH(o::send<void>(push, sel("closeAllTheThings")),
               "\\(instance\\) OVPush does not recognize closeAllTheThings");
}

// Calls through the runtime in a loop leave no bridged object behind (LeakSanitizer checks the
// sanitizer build at exit).
TEST_F(PushRuntimeTest, TenThousandCallsLeaveNothing) {
  // With the logger disabled, the ten thousand log additions keep no text.
  pushkit::OVPushLogger::setIsEnabled(false);
  Dictionary payload{{"vmr_id", "p"}, {"vmr_style", "3"}};
  // Eighteen extra keys make each bridged dictionary larger than the two needed keys alone.
  for (int i = 0; i < 18; ++i) payload.set("k" + std::to_string(i), i);
  id push = o::send<id>(cls(pushkit::OVPushClass()), sel("shared"));
  for (int i = 0; i < 10000; ++i) {
    // A pool per iteration releases the autoreleased objects each round. Anything still alive at
    // exit is therefore a leak.
    o::AutoreleasePool pool;
    ASSERT_TRUE(o::send<BOOL>(push, sel("isPushEnabled")));
    auto userInfo = o::makeDictionary(payload);
    auto data =
        StrongRef::adopt(o::send<id>(o::send<id>(cls(pushkit::OVPushDataClass()), sel("alloc")),
                                     sel("initWithUserInfo:"), userInfo.get()));
    ASSERT_EQ(o::send<long>(data.get(), sel("style")), 3);
    id model = o::send<id>(cls(pushkit::LocalPushModelClass()),
                           sel("generatePushEntityFromJsonWithJsonDict:"), userInfo.get());
    o::send<id>(model, sel("contentMap"));
    auto variant = make(pushkit::LocalPushConentModelClass());
    o::send<void>(variant.get(), sel("setTitle:"), o::makeString("t").autoreleased());
    o::BlockPointer message = o::makeBlock<id>([] { return id(nil); });
    o::send<void>(cls(pushkit::OVPushLoggerClass()), sel("addLogWithLog:"), message);
    _Block_release(message);
  }
}

}  // namespace
