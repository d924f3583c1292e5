// OVNotificationService in the object runtime. Its instances hold a C++ service whose overridable
// operations go through the runtime whenever the instance's class replaces them, so a service
// subclass written in Objective-C (the principal class of an extension) is honoured by the road.
#include <memory>
#include <optional>
#include <string>

#include "OrvantaPushKit/ov_notification_service.h"
#include "OrvantaPushKit/runtime_classes.h"
#include "kit_classes.h"
#include "platform/objc/block.h"
#include "platform/objc/box.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation.h"
#include "platform/objc/usernotifications.h"
#include "runtime_self.h"

namespace pushkit::objc {

namespace o = platform::objc;
using o::BlockPointer;
using ContentHandler = OVNotificationService::ContentHandler;
using DownloadHandler = OVNotificationService::DownloadHandler;

// Assigned by registerServiceClass. serviceOf checks instances against it and the public class
// function returns it.
Class gService = Nil;

namespace {

// The content handler as a block taking UNNotificationContent (+1; null for no handler).
BlockPointer blockFromHandler(const ContentHandler& handler) {
  // An empty handler reaches the runtime as nil.
  if (!handler) return nullptr;
  return o::makeBlock<void, id>(
      [handler](id content) { handler(o::notificationContentFrom(content)); });
}

// A block taking UNNotificationContent as the content handler (copied once, released once).
ContentHandler handlerFromBlock(BlockPointer block) {
  // A null or unusable block gives an empty handler. Each call opens its own autorelease pool, so
  // the bridged content and whatever the block autoreleases are drained when the call returns.
  auto function = o::functionFromBlock<void, id>(block);
  if (!function) return {};
  return [function](std::shared_ptr<const platform::UNNotificationContent> content) {
    o::AutoreleasePool pool;
    auto instance = o::makeNotificationContent(std::move(content));
    function(instance.get());
  };
}

std::shared_ptr<OVNotificationService> serviceOf(id self) {
  // The box type must match the one serviceInit stores, UNNotificationServiceExtension, or no
  // service is found.
  return o::objectOf<OVNotificationService, platform::UNNotificationServiceExtension>(self,
                                                                                      gService);
}

// The class's own methods: each runs the C++ operation of the base class itself, so a subclass
// that calls super reaches the kit's behaviour.
BlockPointer contentHandler(id self, SEL) {
  // The qualified call skips RuntimeNotificationService's override, which would forward back to
  // this method. The +1 block from blockFromHandler is autoreleased to balance it; an empty
  // handler returns nil.
  auto service = serviceOf(self);
  if (!service) return nullptr;
  BlockPointer block = blockFromHandler(service->OVNotificationService::contentHandler());
  o::autoreleaseBlock(block);
  return block;
}
// Nil clears the handler; an object that is no block is refused.
void setContentHandler(id self, SEL cmd, BlockPointer block) {
  // The block is checked before the service is looked up, so a non-block is logged even when
  // `self` is no service. nil passes on and becomes an empty handler, clearing it.
  if (block && !o::isBlock(reinterpret_cast<id>(block))) {
    return logRefused(cmd, "a block", reinterpret_cast<id>(block));
  }
  if (auto service = serviceOf(self)) {
    service->OVNotificationService::setContentHandler(handlerFromBlock(block));
  }
}
// Builds a new content object from the service's current best attempt.
id bestAttemptContent(id self, SEL) {
  auto service = serviceOf(self);
  if (!service) return nil;
  return o::makeMutableNotificationContent(service->OVNotificationService::bestAttemptContent())
      .autoreleased();
}
// Nil clears the best attempt; an object of another class is refused.
void setBestAttemptContent(id self, SEL cmd, id content) {
  // As with the handler, a wrong-class content is refused before the service is checked, and the
  // best attempt is left as it was.
  auto service = serviceOf(self);
  auto mutableContent = o::mutableNotificationContentFrom(content);
  if (!mutableContent && content) {
    return logRefused(cmd, "UNMutableNotificationContent", content);
  }
  if (service) service->OVNotificationService::setBestAttemptContent(std::move(mutableContent));
}
// A wrong-class request is logged and the handler is never called, unlike downloadFile, which
// answers a bad URL with nil.
void didReceive(id self, SEL cmd, id request, BlockPointer handler) {
  auto service = serviceOf(self);
  if (!service) return;
  auto notificationRequest = o::notificationRequestFrom(request);
  if (!notificationRequest) {
    logWrongClass(cmd, "UNNotificationRequest", request);
    return;
  }
  service->OVNotificationService::didReceive(*notificationRequest, handlerFromBlock(handler));
}
void serviceExtensionTimeWillExpire(id self, SEL) {
  if (auto service = serviceOf(self))
    service->OVNotificationService::serviceExtensionTimeWillExpire();
}
void handleData(id self, SEL, id data) {
  auto service = serviceOf(self);
  // The payload class is looked up by name at each call. An argument that is not an OVPushData,
  // nil included, is ignored without a log.
  auto payload = o::objectOf<OVPushData>(data, objc_getClass("OVPushData"));
  if (service && payload) service->OVNotificationService::handleData(*payload);
}
void logEvent(id self, SEL cmd, id name, id parameters) {
  auto service = serviceOf(self);
  if (!service) return;
  // A refused or nil name is logged and still sent, as ""; e.g. logEvent:@3 parameters:nil logs
  // the refusal and logs an event named "". Parameters of another class silently read as none.
  service->OVNotificationService::logEvent(textArgument(name, cmd).value.value_or(""),
                                           o::dictionaryFrom(parameters));
}
// A URL of another class downloads nothing: the handler hears of no file, once.
void downloadFile(id self, SEL cmd, id url, BlockPointer handler) {
  auto service = serviceOf(self);
  auto function = o::functionFromBlock<void, id>(handler);
  auto location = o::urlFrom(url);
  // The URL is checked before the service, so a bad URL answers the handler with nil even on a
  // non-service `self`. A good URL with no service never calls the handler.
  if (!location) {
    logWrongClass(cmd, "NSURL", url);
    if (function) function(nil);
    return;
  }
  if (!service) return;
  service->OVNotificationService::downloadFile(
      *location, [function](std::optional<platform::URL> file) {
        if (!function) return;
        o::AutoreleasePool pool;
        // An absent file reaches the block as nil. The pool drains the URL object once the block
        // returns.
        auto instance = file ? o::makeURL(*file) : StrongRef();
        function(instance.get());
      });
}

// Declared ahead because serviceInit needs RuntimeNotificationService, which needs the
// declarations below.
id serviceInit(id self, SEL);

// The methods, each declared once: the class table, the C++ service's forwarding and the ABI
// test all come from these.
const o::MethodDecl kInit{"init", &serviceInit};
const o::MethodDecl kContentHandler{"contentHandler", &contentHandler};
const o::MethodDecl kSetContentHandler{"setContentHandler:", &setContentHandler};
const o::MethodDecl kBestAttemptContent{"bestAttemptContent", &bestAttemptContent};
const o::MethodDecl kSetBestAttemptContent{"setBestAttemptContent:", &setBestAttemptContent};
const o::MethodDecl kDidReceive{"didReceiveNotificationRequest:withContentHandler:", &didReceive};
const o::MethodDecl kServiceExtensionTimeWillExpire{"serviceExtensionTimeWillExpire",
                                                    &serviceExtensionTimeWillExpire};
const o::MethodDecl kHandleData{"handleDataWithData:", &handleData};
const o::MethodDecl kLogEvent{"logEvent:parameters:", &logEvent};
const o::MethodDecl kDownloadFile{"downloadFileWithUrl:handler:", &downloadFile};

// The C++ service of an instance: each overridable operation goes to the instance when its
// class replaces the method (the arguments bridged), else to the kit's own.
class RuntimeNotificationService final : public OVNotificationService {
 public:
  // Bound in serviceInit. It tells, per selector, whether the instance's class replaces the kit's
  // method.
  RuntimeSelf runtime;

  ContentHandler contentHandler() const override {
    ContentHandler handler;
    // A replaced getter answering nil or a non-block gives an empty handler.
    if (runtime.forward(kContentHandler, [&](auto send) { handler = handlerFromBlock(send()); })) {
      return handler;
    }
    return OVNotificationService::contentHandler();
  }
  void setContentHandler(ContentHandler handler) override {
    // The block is made at +1 and released after the send, so a replacing setter must copy or
    // retain it to keep it. An empty handler is sent as nil.
    if (!runtime.forward(kSetContentHandler, [&](auto send) {
          BlockPointer block = blockFromHandler(handler);
          send(block);
          if (block) _Block_release(block);
        })) {
      OVNotificationService::setContentHandler(std::move(handler));
    }
  }
  std::shared_ptr<platform::UNMutableNotificationContent> bestAttemptContent() const override {
    std::shared_ptr<platform::UNMutableNotificationContent> content;
    // A replaced getter answering another class gives no content.
    if (runtime.forward(kBestAttemptContent,
                        [&](auto send) { content = o::mutableNotificationContentFrom(send()); })) {
      return content;
    }
    return OVNotificationService::bestAttemptContent();
  }
  void setBestAttemptContent(
      std::shared_ptr<platform::UNMutableNotificationContent> content) override {
    if (!runtime.forward(kSetBestAttemptContent, [&](auto send) {
          send(o::makeMutableNotificationContent(content).get());
        })) {
      OVNotificationService::setBestAttemptContent(std::move(content));
    }
  }
  void didReceive(const platform::UNNotificationRequest& request, ContentHandler handler) override {
    // The request is copied so the bridged request object can own it. The handler block is
    // released after the send, as in setContentHandler.
    if (!runtime.forward(kDidReceive, [&](auto send) {
          BlockPointer block = blockFromHandler(handler);
          send(
              o::makeNotificationRequest(std::make_shared<platform::UNNotificationRequest>(request))
                  .get(),
              block);
          if (block) _Block_release(block);
        })) {
      OVNotificationService::didReceive(request, std::move(handler));
    }
  }
  void handleData(const OVPushData& data) override {
    // makePushData gives the instance its own copy of the payload.
    if (!runtime.forward(kHandleData, [&](auto send) { send(makePushData(data).get()); })) {
      OVNotificationService::handleData(data);
    }
  }
  void logEvent(const std::string& name,
                const std::optional<platform::Dictionary>& parameters) override {
    // Absent parameters are sent as nil rather than as an empty dictionary.
    if (!runtime.forward(kLogEvent, [&](auto send) {
          send(o::makeString(name).get(),
               parameters ? o::makeDictionary(*parameters).get() : id(nil));
        })) {
      OVNotificationService::logEvent(name, parameters);
    }
  }
  void serviceExtensionTimeWillExpire() override {
    if (!runtime.forward(kServiceExtensionTimeWillExpire, [&](auto send) { send(); })) {
      OVNotificationService::serviceExtensionTimeWillExpire();
    }
  }
  void downloadFile(const platform::URL& url, DownloadHandler handler) override {
    // The block owns the moved handler and bridges the file back through urlFrom. It is released
    // after the send, so a replacing method that answers later must keep the block itself.
    if (!runtime.forward(kDownloadFile, [&](auto send) {
          BlockPointer block = o::makeBlock<void, id>(
              [handler = std::move(handler)](id file) { handler(o::urlFrom(file)); });
          send(o::makeURL(url).get(), block);
          _Block_release(block);
        })) {
      OVNotificationService::downloadFile(url, std::move(handler));
    }
  }
};

// The service is bound to `self` before boxing, and is boxed as UNNotificationServiceExtension,
// the type serviceOf reads back.
id serviceInit(id self, SEL) {
  auto service = std::make_shared<RuntimeNotificationService>();
  service->runtime.bind(self);
  o::setBox(self, std::make_unique<o::ObjectBox<platform::UNNotificationServiceExtension>>(
                      std::move(service)));
  return self;
}

}  // namespace

// The class extends UNNotificationServiceExtension and, unlike the model classes, has no separate
// factory list.
KitTable serviceTable() {
  return {{"OVNotificationService", "UNNotificationServiceExtension",
           o::entries(kInit, kContentHandler, kSetContentHandler, kBestAttemptContent,
                      kSetBestAttemptContent, kDidReceive, kServiceExtensionTimeWillExpire,
                      kHandleData, kLogEvent, kDownloadFile)}};
}

ORVANTA_OBJC_CLASS_SYMBOL(OVNotificationService);

void registerServiceClass() { gService = o::registerClass(serviceTable().table); }

}  // namespace pushkit::objc

namespace pushkit {
// Nil until registerServiceClass has run.
Class OVNotificationServiceClass() { return objc::gService; }
}  // namespace pushkit
