// The object runtime layer: the root class's lifetime rules, weak references, pools, the value
// bridge, blocks both ways, class tables and what bad use of the runtime does.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/foundation/description.h"
#include "platform/objc/block.h"
#include "platform/objc/box.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation.h"
#include "platform/objc/runtime.h"
#include "platform/objc/usernotifications.h"

namespace {

namespace o = platform::objc;
using o::StrongRef;
using platform::Dictionary;
using platform::Value;

std::atomic<int> gDeallocs{0};

void countingDealloc(id self, SEL cmd) {
  ++gDeallocs;
  static IMP rootDealloc = class_getMethodImplementation(objc_getClass("NSObject"), cmd);
  reinterpret_cast<void (*)(id, SEL)>(reinterpret_cast<void (*)()>(rootDealloc))(self, cmd);
}
void logEventRequirement(id, SEL, id, id) {}

// A class of the test's own: counts its deallocations and adopts a protocol.
Class testClass() {
  static Class cls = [] {
    Protocol* protocol = o::registerProtocol(
        "RuntimeTestProtocol", {o::requirement("logEvent:parameters:", &logEventRequirement)});
    return o::registerClass({"RuntimeTestObject",
                             "NSObject",
                             {o::method("dealloc", &countingDealloc)},
                             {},
                             {protocol}});
  }();
  return cls;
}

StrongRef newTestObject() {
  return StrongRef::adopt(o::send<id>(reinterpret_cast<id>(testClass()), o::selector("new")));
}

unsigned long retainCount(id object) {
  return o::send<unsigned long>(object, o::selector("retainCount"));
}

TEST(ObjcRuntime, RetainReleaseAndTheLastReleaseDeallocates) {
  const int before = gDeallocs;
  {
    auto object = newTestObject();
    EXPECT_EQ(retainCount(object.get()), 1u);
    StrongRef copy = object;
    EXPECT_EQ(retainCount(object.get()), 2u);
    {
      o::AutoreleasePool pool;
      o::autorelease(o::retain(object.get()));
      EXPECT_EQ(retainCount(object.get()), 3u);
    }
    EXPECT_EQ(retainCount(object.get()), 2u);
    EXPECT_EQ(gDeallocs, before);
  }
  EXPECT_EQ(gDeallocs, before + 1);
}

TEST(ObjcRuntime, WeakReferencesAndAssociatedValuesEndWithTheObject) {
  auto object = newTestObject();
  o::WeakRef weak(object.get());
  auto value = std::make_shared<int>(7);
  static const char key = 0;
  o::setAssociated(object.get(), &key, value);
  EXPECT_EQ(weak.load().get(), object.get());
  EXPECT_EQ(o::associated(object.get(), &key), value);
  EXPECT_EQ(value.use_count(), 2);  // here and the association
  object = StrongRef();
  EXPECT_FALSE(weak.load());
  EXPECT_EQ(value.use_count(), 1);
}

// A class object lives for the process and keeps its superclass where an instance keeps its
// count: a weak reference to it always loads it and an associated value stays with it, and
// neither touches the class.
TEST(ObjcRuntime, ClassObjectsAreReferredToWeaklyAndCarryValues) {
  Class cls = testClass();
  id classObject = reinterpret_cast<id>(cls);
  Class superclass = class_getSuperclass(cls);
  static const char key = 0;
  {
    o::WeakRef weak(classObject);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(weak.load().get(), classObject);
    auto value = std::make_shared<int>(7);
    o::setAssociated(classObject, &key, value);
    EXPECT_EQ(o::associated(classObject, &key), value);
    o::setAssociated(classObject, &key, nullptr);
  }
  EXPECT_EQ(class_getSuperclass(cls), superclass);
  auto object = newTestObject();
  EXPECT_TRUE(
      o::send<BOOL>(object.get(), o::selector("isKindOfClass:"), objc_getClass("NSObject")));
}

// An instance kept for the process ignores releases its holders do not own: the count stays,
// nothing is deallocated, a weak reference keeps loading it.
TEST(ObjcRuntime, InstancesKeptForTheProcessIgnoreRetainAndRelease) {
  const int before = gDeallocs;
  id kept = newTestObject().take();
  o::keepForProcess(kept);
  o::WeakRef weak(kept);
  for (int i = 0; i < 3; ++i) o::release(kept);
  {
    o::AutoreleasePool pool;
    o::autorelease(o::retain(kept));
  }
  EXPECT_EQ(gDeallocs, before);
  EXPECT_EQ(retainCount(kept), ~0UL);
  EXPECT_EQ(weak.load().get(), kept);
  static const char key = 0;
  o::setAssociated(kept, &key, std::make_shared<int>(1));
  EXPECT_EQ(retainCount(kept), ~0UL);  // the side entry's mark leaves the count alone
}

// Blocks are objects: a heap block is counted by retain and release, copy of a block on the
// heap is a new reference to it, and autorelease hands one reference to the pool.
TEST(ObjcRuntime, BlocksAnswerTheObjectMessages) {
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  o::BlockPointer block = o::makeBlock<void>([alive] {});
  alive.reset();
  id object = reinterpret_cast<id>(block);
  EXPECT_TRUE(o::isKindOf(object, objc_getClass("NSBlock")));
  EXPECT_EQ(retainCount(object), 1u);
  EXPECT_EQ(o::send<id>(object, o::selector("copy")), object);
  EXPECT_EQ(o::retain(object), object);
  EXPECT_EQ(retainCount(object), 3u);
  o::release(object);
  {
    o::AutoreleasePool pool;
    o::autorelease(object);
    EXPECT_EQ(retainCount(object), 2u);
  }
  EXPECT_EQ(retainCount(object), 1u);
  EXPECT_FALSE(watch.expired());
  o::release(object);
  EXPECT_TRUE(watch.expired());
}

// A setter of the notification content refuses an object of another class (nothing changes);
// nil empties the field.
TEST(ObjcRuntime, ContentSettersRefuseOtherClasses) {
  auto content =
      o::makeMutableNotificationContent(std::make_shared<platform::UNMutableNotificationContent>());
  auto stored = o::mutableNotificationContentFrom(content.get());
  const struct {
    const char* setter;
    StrongRef kept;
    std::function<std::string()> read;
    std::string afterNil;
  } cases[] = {
      {"setTitle:", o::makeString("title"), [&] { return stored->title(); }, ""},
      {"setBody:", o::makeString("body"), [&] { return stored->body(); }, ""},
      {"setUserInfo:", o::makeDictionary(Dictionary{{"k", 1}}),
       [&] { return platform::description(stored->userInfo()); }, "[:]"},
  };
  auto wrong = o::makeArray(platform::Array{Value(1)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setter);
    o::send<void>(content.get(), o::selector(c.setter), c.kept.get());
    const std::string before = c.read();
    o::send<void>(content.get(), o::selector(c.setter), wrong.get());
    EXPECT_EQ(c.read(), before);
    o::send<void>(content.get(), o::selector(c.setter), id(nil));
    EXPECT_EQ(c.read(), c.afterNil);
  }
}

// A pool drained on a thread other than its own leaves that thread's pools alone: what they hold
// lives until they end.
TEST(ObjcRuntime, PoolDrainedOnAnotherThreadLeavesThatThreadsObjects) {
  id poolClass = reinterpret_cast<id>(objc_getClass("NSAutoreleasePool"));
  id pool = o::send<id>(o::send<id>(poolClass, o::selector("alloc")), o::selector("init"));
  const int before = gDeallocs;
  std::thread([&] {
    o::AutoreleasePool own;
    id object = o::autorelease(newTestObject().take());
    o::send<void>(pool, o::selector("drain"));
    EXPECT_EQ(gDeallocs, before);
    EXPECT_EQ(retainCount(object), 1u);
  }).join();
  EXPECT_EQ(gDeallocs, before + 1);
}

TEST(ObjcRuntime, RootClassAnswersItsQuestions) {
  auto object = newTestObject();
  auto send = [&](const char* name, auto argument) {
    return o::send<BOOL>(object.get(), o::selector(name), argument);
  };
  EXPECT_TRUE(send("respondsToSelector:", o::selector("description")));
  EXPECT_FALSE(send("respondsToSelector:", o::selector("noSuchThing")));
  EXPECT_TRUE(send("isKindOfClass:", objc_getClass("NSObject")));
  EXPECT_FALSE(send("isKindOfClass:", o::NSStringClass()));
  EXPECT_TRUE(send("conformsToProtocol:", objc_getProtocol("RuntimeTestProtocol")));
  o::AutoreleasePool pool;
  auto description = o::stringFrom(o::send<id>(object.get(), o::selector("description")));
  ASSERT_TRUE(description);
  EXPECT_EQ(description->rfind("<RuntimeTestObject: 0x", 0), 0u) << *description;
}

// Values cross the boundary with their kind: a bool, an integer and a double stay apart, and an
// object that is no value comes back as itself.
TEST(ObjcRuntime, ValuesRoundTripThroughTheirClasses) {
  auto object = newTestObject();
  const Value values[] = {
      Value("text é"),
      Value(true),
      Value(42),
      Value(2.5),
      Value(platform::Data{1, 2, 3}),
      Value(platform::Date{1700000000.5}),
      Value(platform::Array{Value(1), Value("two")}),
      Value(Dictionary{{"a", 1}, {"nested", Dictionary{{"b", false}}}}),
      o::urlValue(*platform::URL::string("https://example.com/a.png")),
  };
  for (const auto& value : values) {
    SCOPED_TRACE(platform::description(value));
    auto instance = o::makeObject(value);
    ASSERT_TRUE(instance);
    const Value back = o::valueFrom(instance.get());
    EXPECT_EQ(back.kind(), value.kind());
    if (value.asObject()) {
      EXPECT_EQ(o::urlFromValue(back)->absoluteString(), "https://example.com/a.png");
    } else {
      EXPECT_EQ(back, value);
    }
  }
  auto boolean = o::makeNumber(Value(true));
  EXPECT_TRUE(o::numberFrom(boolean.get())->isBool());
  auto dictionary = o::makeDictionary(Dictionary{{"mine", o::valueFrom(object.get())}});
  o::AutoreleasePool pool;
  EXPECT_EQ(
      o::send<id>(dictionary.get(), o::selector("objectForKey:"), o::makeString("mine").get()),
      object.get());
  auto error = o::makeError({"com.example", 1002, {}});
  EXPECT_EQ(o::send<long>(error.get(), o::selector("code")), 1002);
  EXPECT_EQ(o::stringFrom(o::send<id>(error.get(), o::selector("localizedDescription"))),
            "The operation couldn’t be completed. (com.example error 1002.)");
}

TEST(ObjcRuntime, ConversionsRefuseOtherClasses) {
  auto number = o::makeNumber(Value(1));
  EXPECT_FALSE(o::dictionaryFrom(number.get()));
  EXPECT_FALSE(o::stringFrom(number.get()));
  EXPECT_FALSE(o::errorFrom(nil));
  // A dictionary keeps only text keys.
  o::AutoreleasePool pool;
  const id keys[] = {o::makeString("k").autoreleased(), number.get()};
  const id objects[] = {number.get(), number.get()};
  id dictionary = o::send<id>(reinterpret_cast<id>(o::NSDictionaryClass()),
                              o::selector("dictionaryWithObjects:forKeys:count:"),
                              static_cast<const id*>(objects), static_cast<const id*>(keys), 2UL);
  EXPECT_EQ(o::dictionaryFrom(dictionary), (Dictionary{{"k", 1}}));
}

// A host app stands in for the system's tap: the response holds the tapped request, answers with
// the platform's text form, and is only made from a request.
TEST(ObjcRuntime, NotificationResponsesAreMadeFromRequests) {
  o::AutoreleasePool pool;
  id responseClass = reinterpret_cast<id>(o::UNNotificationResponseClass());
  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  content->setTitle("Daily Sudoku");
  auto request = o::makeNotificationRequest(
      std::make_shared<platform::UNNotificationRequest>("tapped", content));
  id response = o::send<id>(responseClass, o::selector("responseWithRequest:"), request.get());
  auto tap = o::notificationResponseFrom(response);
  ASSERT_TRUE(tap);
  EXPECT_EQ(tap->notification().request().identifier(), "tapped");
  EXPECT_EQ(o::stringFrom(o::send<id>(response, o::selector("actionIdentifier"))),
            platform::UNNotificationDefaultActionIdentifier);
  EXPECT_EQ(o::stringFrom(o::send<id>(response, o::selector("description"))), tap->description());
  for (id notARequest : {id(nil), o::makeNumber(Value(1)).autoreleased(), response}) {
    SCOPED_TRACE(o::className(notARequest));
    EXPECT_EQ(o::send<id>(responseClass, o::selector("responseWithRequest:"), notARequest), nil);
    if (notARequest != response) {
      EXPECT_FALSE(o::notificationResponseFrom(notARequest));
    }
  }
}

TEST(ObjcRuntime, BlocksAreCopiedWhenKeptAndReleasedOnce) {
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  o::BlockPointer block = o::makeBlock<long, long>([alive](long x) { return x + *alive + 1; });
  alive.reset();
  EXPECT_EQ((o::callBlock<long, long>(block, 41)), 42);
  {
    auto function = o::functionFromBlock<long, long>(block);
    auto copy = function;
    _Block_release(block);  // the caller's reference; the kept copy stays
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(copy(1), 2);
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(o::functionFromBlock<void>(nullptr));
}

TEST(ObjcRuntime, MessagesToNilAnswerZero) {
  EXPECT_EQ(o::send<id>(nil, o::selector("description")), nil);
  EXPECT_EQ(o::send<long>(nil, o::selector("count")), 0);
  EXPECT_EQ(o::send<double>(nil, o::selector("doubleValue")), 0.0);
  // The runtime's own lookup for nil gives a function that does nothing.
  IMP nothing = objc_msg_lookup(nil, o::selector("count"));
  EXPECT_EQ(nothing(nil, o::selector("count")), nil);
}

TEST(ObjcRuntimeDeathTest, UnknownSelectorNamesClassAndSelectorAndAborts) {
  auto number = o::makeNumber(Value(1));
  EXPECT_DEATH(o::send<void>(number.get(), o::selector("frobnicate:")),
               "\\(instance\\) NSNumber does not recognize frobnicate:");
  EXPECT_DEATH(o::send<void>(reinterpret_cast<id>(o::NSStringClass()), o::selector("frobnicate")),
               "\\(class\\) NSString does not recognize frobnicate");
}

// Bridging in a loop leaves nothing behind (LeakSanitizer checks the sanitizer build at exit).
TEST(ObjcRuntime, TenThousandBridgedCallsLeaveNothing) {
  Dictionary userInfo;
  for (int i = 0; i < 20; ++i)
    userInfo.set("key" + std::to_string(i), i % 2 ? Value(i) : Value("v"));
  const int before = gDeallocs;
  for (int i = 0; i < 10000; ++i) {
    o::AutoreleasePool pool;
    auto dictionary = o::makeDictionary(userInfo);
    auto member = o::send<id>(dictionary.get(), o::selector("objectForKey:"),
                              o::makeString("key3").autoreleased());
    EXPECT_EQ(o::numberFrom(member)->asInt64(), 3);
    auto back = o::dictionaryFrom(dictionary.get());
    auto object = newTestObject();
    auto holder = o::makeDictionary(Dictionary{{"o", o::valueFrom(object.get())}});
    o::BlockPointer block = o::makeBlock<void>([] {});
    auto function = o::functionFromBlock<void>(block);
    _Block_release(block);
    ASSERT_EQ(back->size(), 20u);
  }
  EXPECT_EQ(gDeallocs, before + 10000);
}

}  // namespace
