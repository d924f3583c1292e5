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

Class gService = Nil;

namespace {

// The content handler as a block taking UNNotificationContent (+1; null for no handler).
BlockPointer blockFromHandler(const ContentHandler& handler) {
  if (!handler) return nullptr;
  return o::makeBlock<void, id>(
      [handler](id content) { handler(o::notificationContentFrom(content)); });
}

// A block taking UNNotificationContent as the content handler (copied once, released once).
ContentHandler handlerFromBlock(BlockPointer block) {
  auto function = o::functionFromBlock<void, id>(block);
  if (!function) return {};
  return [function](std::shared_ptr<const platform::UNNotificationContent> content) {
    o::AutoreleasePool pool;
    auto instance = o::makeNotificationContent(std::move(content));
    function(instance.get());
  };
}

std::shared_ptr<OVNotificationService> serviceOf(id self) {
  return o::objectOf<OVNotificationService, platform::UNNotificationServiceExtension>(self,
                                                                                      gService);
}

// The class's own methods: each runs the C++ operation of the base class itself, so a subclass
// that calls super reaches the kit's behaviour.
BlockPointer contentHandler(id self, SEL) {
  auto service = serviceOf(self);
  if (!service) return nullptr;
  BlockPointer block = blockFromHandler(service->OVNotificationService::contentHandler());
  o::autoreleaseBlock(block);
  return block;
}
void setContentHandler(id self, SEL, BlockPointer block) {
  if (auto service = serviceOf(self)) {
    service->OVNotificationService::setContentHandler(handlerFromBlock(block));
  }
}
id bestAttemptContent(id self, SEL) {
  auto service = serviceOf(self);
  if (!service) return nil;
  return o::makeMutableNotificationContent(service->OVNotificationService::bestAttemptContent())
      .autoreleased();
}
void setBestAttemptContent(id self, SEL, id content) {
  auto service = serviceOf(self);
  if (!service) return;
  auto mutableContent = o::mutableNotificationContentFrom(content);
  if (!mutableContent && content) {
    logWrongClass("setBestAttemptContent:", "UNMutableNotificationContent", content);
  }
  service->OVNotificationService::setBestAttemptContent(std::move(mutableContent));
}
void didReceive(id self, SEL, id request, BlockPointer handler) {
  auto service = serviceOf(self);
  if (!service) return;
  auto notificationRequest = o::notificationRequestFrom(request);
  if (!notificationRequest) {
    logWrongClass("didReceiveNotificationRequest:withContentHandler:", "UNNotificationRequest",
                  request);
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
  auto payload = o::objectOf<OVPushData>(data, objc_getClass("OVPushData"));
  if (service && payload) service->OVNotificationService::handleData(*payload);
}
void logEvent(id self, SEL, id name, id parameters) {
  auto service = serviceOf(self);
  if (!service) return;
  service->OVNotificationService::logEvent(textArgument(name, "logEvent:parameters:").value_or(""),
                                           o::dictionaryFrom(parameters));
}
// A URL of another class downloads nothing: the handler hears of no file, once.
void downloadFile(id self, SEL, id url, BlockPointer handler) {
  auto service = serviceOf(self);
  auto function = o::functionFromBlock<void, id>(handler);
  auto location = o::urlFrom(url);
  if (!location) {
    logWrongClass("downloadFileWithUrl:handler:", "NSURL", url);
    if (function) function(nil);
    return;
  }
  if (!service) return;
  service->OVNotificationService::downloadFile(
      *location, [function](std::optional<platform::URL> file) {
        if (!function) return;
        o::AutoreleasePool pool;
        auto instance = file ? o::makeURL(*file) : StrongRef();
        function(instance.get());
      });
}

// The C++ service of an instance: each overridable operation goes to the instance when its
// class replaces the method, else to the kit's own.
class RuntimeNotificationService final : public OVNotificationService {
 public:
  RuntimeSelf runtime;

  ContentHandler contentHandler() const override {
    static SEL name = o::selector("contentHandler");
    if (auto self = runtime.overriding(name, implementationOf(&objc::contentHandler))) {
      o::AutoreleasePool pool;
      return handlerFromBlock(o::send<BlockPointer>(self.get(), name));
    }
    return OVNotificationService::contentHandler();
  }
  void setContentHandler(ContentHandler handler) override {
    static SEL name = o::selector("setContentHandler:");
    if (auto self = runtime.overriding(name, implementationOf(&objc::setContentHandler))) {
      o::AutoreleasePool pool;
      BlockPointer block = blockFromHandler(handler);
      o::send<void>(self.get(), name, block);
      if (block) _Block_release(block);
      return;
    }
    OVNotificationService::setContentHandler(std::move(handler));
  }
  std::shared_ptr<platform::UNMutableNotificationContent> bestAttemptContent() const override {
    static SEL name = o::selector("bestAttemptContent");
    if (auto self = runtime.overriding(name, implementationOf(&objc::bestAttemptContent))) {
      o::AutoreleasePool pool;
      return o::mutableNotificationContentFrom(o::send<id>(self.get(), name));
    }
    return OVNotificationService::bestAttemptContent();
  }
  void setBestAttemptContent(
      std::shared_ptr<platform::UNMutableNotificationContent> content) override {
    static SEL name = o::selector("setBestAttemptContent:");
    if (auto self = runtime.overriding(name, implementationOf(&objc::setBestAttemptContent))) {
      o::AutoreleasePool pool;
      auto instance = o::makeMutableNotificationContent(std::move(content));
      o::send<void>(self.get(), name, instance.get());
      return;
    }
    OVNotificationService::setBestAttemptContent(std::move(content));
  }
  void didReceive(const platform::UNNotificationRequest& request, ContentHandler handler) override {
    static SEL name = o::selector("didReceiveNotificationRequest:withContentHandler:");
    if (auto self = runtime.overriding(name, implementationOf(&objc::didReceive))) {
      o::AutoreleasePool pool;
      auto instance =
          o::makeNotificationRequest(std::make_shared<platform::UNNotificationRequest>(request));
      BlockPointer block = blockFromHandler(handler);
      o::send<void>(self.get(), name, instance.get(), block);
      if (block) _Block_release(block);
      return;
    }
    OVNotificationService::didReceive(request, std::move(handler));
  }
  void handleData(const OVPushData& data) override {
    static SEL name = o::selector("handleDataWithData:");
    if (auto self = runtime.overriding(name, implementationOf(&objc::handleData))) {
      o::AutoreleasePool pool;
      auto instance = makePushData(data);
      o::send<void>(self.get(), name, instance.get());
      return;
    }
    OVNotificationService::handleData(data);
  }
  void logEvent(const std::string& name,
                const std::optional<platform::Dictionary>& parameters) override {
    static SEL selector = o::selector("logEvent:parameters:");
    if (auto self = runtime.overriding(selector, implementationOf(&objc::logEvent))) {
      o::AutoreleasePool pool;
      auto text = o::makeString(name);
      auto dictionary = parameters ? o::makeDictionary(*parameters) : StrongRef();
      o::send<void>(self.get(), selector, text.get(), dictionary.get());
      return;
    }
    OVNotificationService::logEvent(name, parameters);
  }
  void serviceExtensionTimeWillExpire() override {
    static SEL name = o::selector("serviceExtensionTimeWillExpire");
    if (auto self =
            runtime.overriding(name, implementationOf(&objc::serviceExtensionTimeWillExpire))) {
      o::AutoreleasePool pool;
      o::send<void>(self.get(), name);
      return;
    }
    OVNotificationService::serviceExtensionTimeWillExpire();
  }
  void downloadFile(const platform::URL& url, DownloadHandler handler) override {
    static SEL name = o::selector("downloadFileWithUrl:handler:");
    if (auto self = runtime.overriding(name, implementationOf(&objc::downloadFile))) {
      o::AutoreleasePool pool;
      auto instance = o::makeURL(url);
      BlockPointer block = o::makeBlock<void, id>(
          [handler = std::move(handler)](id file) { handler(o::urlFrom(file)); });
      o::send<void>(self.get(), name, instance.get(), block);
      _Block_release(block);
      return;
    }
    OVNotificationService::downloadFile(url, std::move(handler));
  }
};

id serviceInit(id self, SEL) {
  auto service = std::make_shared<RuntimeNotificationService>();
  service->runtime.bind(self);
  o::setBox(self, std::make_unique<o::ObjectBox<platform::UNNotificationServiceExtension>>(
                      std::move(service)));
  return self;
}

}  // namespace

void registerServiceClass() {
  gService = o::registerClass(
      {"OVNotificationService",
       "UNNotificationServiceExtension",
       {
           o::method("init", &serviceInit),
           o::method("contentHandler", &contentHandler),
           o::method("setContentHandler:", &setContentHandler),
           o::method("bestAttemptContent", &bestAttemptContent),
           o::method("setBestAttemptContent:", &setBestAttemptContent),
           o::method("didReceiveNotificationRequest:withContentHandler:", &didReceive),
           o::method("serviceExtensionTimeWillExpire", &serviceExtensionTimeWillExpire),
           o::method("handleDataWithData:", &handleData),
           o::method("logEvent:parameters:", &logEvent),
           o::method("downloadFileWithUrl:handler:", &downloadFile),
       }});
}

}  // namespace pushkit::objc

namespace pushkit {
Class OVNotificationServiceClass() { return objc::gService; }
}  // namespace pushkit

extern "C"
    [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_OVNotificationService =
        0;
