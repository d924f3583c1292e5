/*
 * Bridges the platform's notification types into the object runtime: instances carry an ObjectBox
 * holding a shared pointer to a platform object, the make functions wrap a pointer, and the From
 * functions unwrap one, answering nullptr for nil or another class. The method implementations
 * unbox self, call the platform object and hand back new autoreleased instances or strings.
 * registerUserNotificationsClasses must run before any of this, since every construction and
 * lookup goes through the class globals. The notification centre and the application object are
 * each wrapped once without ownership and kept for the process.
 */
#include <memory>
#include <string>

#include "platform/foundation/environment.h"
#include "platform/objc/block.h"
#include "platform/objc/box.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation.h"
#include "platform/objc/runtime_internal.h"
#include "platform/objc/usernotifications.h"
#include "platform/oslog/os_log.h"
#include "platform/usernotifications/notification_center.h"
#include "platform/usernotifications/notification_trigger.h"

namespace platform::objc {

namespace {

// Nil until registerUserNotificationsClasses sets them; makeInstance and every box lookup below
// depend on them.
Class gContent = Nil, gMutableContent = Nil, gRequest = Nil, gTimeIntervalTrigger = Nil,
      gResponse = Nil, gServiceExtension = Nil, gCenter = Nil, gApplication = Nil;

// A setter's argument of the wrong class is refused: logged, and nothing changes.
void logRefused(const char* selectorName, const char* expected, id object) {
  OSLog("platform.objc", "usernotifications")
      .log(OSLogType::error, std::string(selectorName) + " takes " + expected + ", not " +
                                 className(object) + "; nothing was changed");
}

using ContentBox = ObjectBox<const UNNotificationContent>;

// Looks only at instances of the mutable class. The casts hold because every box such an instance
// gets here is made from a UNMutableNotificationContent, in mutableInit or
// makeMutableNotificationContent.
std::shared_ptr<UNMutableNotificationContent> mutableOf(id self) {
  auto content = objectOf<const UNNotificationContent>(self, gMutableContent);
  return std::const_pointer_cast<UNMutableNotificationContent>(
      std::static_pointer_cast<const UNMutableNotificationContent>(content));
}

// UNNotificationContent
id contentTitle(id self, SEL) {
  auto content = notificationContentFrom(self);
  // Each getter makes a fresh string or dictionary per call and autoreleases it; a self that is
  // not content answers nil.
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
  // take() hands the caller the owning reference that mutableCopy must return.
  return content ? makeMutableNotificationContent(content->mutableCopy()).take() : nil;
}

// UNMutableNotificationContent. Nil empties a field; an argument of another class is refused.
id mutableInit(id self, SEL) {
  setBox(self, std::make_unique<ContentBox>(std::make_shared<UNMutableNotificationContent>()));
  return self;
}
void mutableSetTitle(id self, SEL, id title) {
  auto content = mutableOf(self);
  auto text = stringFrom(title);
  // The class check runs before the self check: a non-string argument is logged even when self is
  // not mutable content, and nil reaches the setter as an empty title.
  if (!text && title) return logRefused("setTitle:", "NSString", title);
  if (content) content->setTitle(text.value_or(""));
}
void mutableSetBody(id self, SEL, id body) {
  auto content = mutableOf(self);
  auto text = stringFrom(body);
  if (!text && body) return logRefused("setBody:", "NSString", body);
  if (content) content->setBody(text.value_or(""));
}
void mutableSetUserInfo(id self, SEL, id userInfo) {
  auto content = mutableOf(self);
  auto dictionary = dictionaryFrom(userInfo);
  if (!dictionary && userInfo) return logRefused("setUserInfo:", "NSDictionary", userInfo);
  // Nil sets an empty dictionary, which the platform's text form shows as [:].
  if (content) content->setUserInfo(dictionary.value_or(Dictionary()));
}

// UNNotificationRequest
id requestWithIdentifier(id cls, SEL, id identifier, id content, id trigger) {
  auto text = stringFrom(identifier);
  auto body = notificationContentFrom(content);
  // A missing identifier or content yields nil. The request keeps the content's copy() rather than
  // the content instance, and a nil trigger or one of another class leaves it with none.
  if (!text || !body) return nil;
  auto made = std::make_shared<const UNNotificationRequest>(
      std::move(*text), body->copy(),
      objectOf<const UNNotificationTrigger>(trigger, gTimeIntervalTrigger));
  // Building from cls rather than gRequest gives a subclass that receives the message an instance
  // of itself.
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
  // Comparing with NO turns BOOL into bool, so any nonzero value means repeating.
  auto trigger = UNTimeIntervalNotificationTrigger::make(seconds, repeats != NO);
  if (!trigger) return nil;  // the platform refuses the interval
  return makeInstance(reinterpret_cast<Class>(cls),
                      std::make_unique<ObjectBox<const UNNotificationTrigger>>(std::move(trigger)))
      .autoreleased();
}
// The cast holds because boxes for this class come from triggerWithTimeInterval, which makes a
// time-interval trigger.
std::shared_ptr<const UNTimeIntervalNotificationTrigger> triggerOf(id self) {
  return std::static_pointer_cast<const UNTimeIntervalNotificationTrigger>(
      objectOf<const UNNotificationTrigger>(self, gTimeIntervalTrigger));
}
double triggerTimeInterval(id self, SEL) {
  auto trigger = triggerOf(self);
  // A self that is not a trigger answers 0, and repeats answers NO.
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
  // Only a request instance is accepted: nil, a number or a response gives nil.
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

// UNUserNotificationCenter: the app's centre, for what the push kit schedules. Completions run on
// the centre's answer queue (the global queue), inside a pool.
id currentNotificationCenter(id, SEL) {
  // Made once by the function-local static. The no-op deleter keeps the shared pointer from
  // freeing the platform's own centre, and keepForProcess makes callers' releases harmless.
  static id center = [] {
    std::shared_ptr<UNUserNotificationCenter> current(&UNUserNotificationCenter::current(),
                                                      [](UNUserNotificationCenter*) {});
    id made = makeInstance(gCenter, std::make_unique<ObjectBox<UNUserNotificationCenter>>(current))
                  .take();
    keepForProcess(made);
    return made;
  }();
  return center;
}
void getPendingRequests(id, SEL, BlockPointer completionHandler) {
  auto completion = functionFromBlock<void, id>(completionHandler);
  // Without a block there is nothing to answer, so the centre is not asked.
  if (!completion) return;
  UNUserNotificationCenter::current().getPendingNotificationRequests(
      [completion](std::vector<UNNotificationRequest> requests) {
        // The completion runs on another queue, so it needs its own pool for objects autoreleased
        // while building the array and inside the completion.
        AutoreleasePool pool;
        Array list;
        list.reserve(requests.size());
        for (auto& request : requests) {
          auto instance =
              makeNotificationRequest(std::make_shared<UNNotificationRequest>(std::move(request)));
          // Each request becomes an instance stored in the list as an object value.
          list.push_back(valueFrom(instance.get()));
        }
        auto array = makeArray(std::move(list));
        completion(array.get());
      });
}
// Identifiers that are not texts are refused: logged, and nothing is removed.
void removePendingRequests(id, SEL, id identifiers) {
  auto list = arrayFrom(identifiers);
  std::vector<std::string> texts;
  // One identifier that is not text refuses the whole call: list is reset and nothing is removed.
  // A nil or non-array argument is refused the same way, while an empty array reaches the centre
  // with no identifiers.
  if (list) {
    for (const auto& member : *list) {
      if (!member.asString()) {
        list.reset();
        break;
      }
      texts.push_back(*member.asString());
    }
  }
  if (!list) {
    return logRefused("removePendingNotificationRequestsWithIdentifiers:", "NSArray of NSString",
                      identifiers);
  }
  UNUserNotificationCenter::current().removePendingNotificationRequests(texts);
}
void removeAllPendingRequests(id, SEL) {
  UNUserNotificationCenter::current().removeAllPendingNotificationRequests();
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
Class UNUserNotificationCenterClass() { return gCenter; }
Class UIApplicationClass() { return gApplication; }

StrongRef makeNotificationContent(std::shared_ptr<const UNNotificationContent> content) {
  // A null pointer gives an empty reference, never an instance with an empty box.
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
  // Unlike the other lookups, this one keeps the instance alive while the returned pointer is
  // held.
  return retainingObjectOf<UNNotificationServiceExtension>(object, gServiceExtension);
}

id sharedApplicationObject() {
  // Wrapped once without ownership and kept for the process, like the centre, so the instance
  // survives every release.
  static id application = [] {
    // The application object lives for the process, as its instance does.
    std::shared_ptr<UIApplication> shared(&UIApplication::shared(), [](UIApplication*) {});
    id made = makeInstance(gApplication, std::make_unique<ObjectBox<UIApplication>>(shared)).take();
    keepForProcess(made);
    return made;
  }();
  return application;
}

ORVANTA_OBJC_CLASS_SYMBOL(UNNotificationContent);
ORVANTA_OBJC_CLASS_SYMBOL(UNMutableNotificationContent);
ORVANTA_OBJC_CLASS_SYMBOL(UNNotificationRequest);
ORVANTA_OBJC_CLASS_SYMBOL(UNTimeIntervalNotificationTrigger);
ORVANTA_OBJC_CLASS_SYMBOL(UNNotificationResponse);
ORVANTA_OBJC_CLASS_SYMBOL(UNNotificationServiceExtension);
ORVANTA_OBJC_CLASS_SYMBOL(UNUserNotificationCenter);
ORVANTA_OBJC_CLASS_SYMBOL(UIApplication);

// Superclasses come before subclasses, so content precedes mutable content; the second list of
// each class holds its class methods.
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
  gCenter = registerClass(
      {"UNUserNotificationCenter",
       "NSObject",
       {
           method("getPendingNotificationRequestsWithCompletionHandler:", &getPendingRequests),
           method("removePendingNotificationRequestsWithIdentifiers:", &removePendingRequests),
           method("removeAllPendingNotificationRequests", &removeAllPendingRequests),
       },
       {method("currentNotificationCenter", &currentNotificationCenter)}});
  gApplication = registerClass(
      {"UIApplication", "NSObject", {}, {method("sharedApplication", &sharedApplication)}});
}

}  // namespace platform::objc
