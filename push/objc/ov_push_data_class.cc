// OVPushData and the kit's content extensions in the object runtime.
#include <memory>
#include <string>

#include "OrvantaPushKit/ov_push_data.h"
#include "OrvantaPushKit/push_content_extensions.h"
#include "OrvantaPushKit/runtime_classes.h"
#include "kit_classes.h"
#include "platform/objc/box.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation.h"
#include "platform/objc/usernotifications.h"
#include "platform/oslog/os_log.h"

namespace pushkit::objc {

namespace o = platform::objc;

Class gPushData = Nil;

namespace {

std::shared_ptr<OVPushData> dataOf(id self) { return o::objectOf<OVPushData>(self, gPushData); }

// Runs `read` on the payload, or gives `fallback` for an instance that was never initialised
// with a payload (there is no payload without -initWithUserInfo:).
template <typename Read, typename T>
T withData(id self, Read read, T fallback) {
  auto data = dataOf(self);
  return data ? read(*data) : fallback;
}

id text(const std::string& value) { return o::makeString(value).autoreleased(); }
id optionalText(const std::optional<std::string>& value) { return value ? text(*value) : nil; }

// A user-info argument: a dictionary, else (nil, another class) an empty one, which parses to the
// defaults as a payload without keys does.
platform::Dictionary userInfoArgument(id userInfo, const char* selectorName) {
  auto dictionary = o::dictionaryFrom(userInfo);
  if (!dictionary && userInfo) logWrongClass(selectorName, "NSDictionary", userInfo);
  return dictionary.value_or(platform::Dictionary());
}

BOOL isContentAvailableWithUserInfo(id, SEL, id userInfo) {
  return OVPushData::isContentAvailable(
             userInfoArgument(userInfo, "isContentAvailableWithUserInfo:"))
             ? YES
             : NO;
}

id initWithUserInfo(id self, SEL, id userInfo) {
  o::setBox(self, std::make_unique<o::ObjectBox<OVPushData>>(std::make_shared<OVPushData>(
                      userInfoArgument(userInfo, "initWithUserInfo:"))));
  return self;
}

BOOL isContentAvailable(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return d.isContentAvailable() ? YES : NO; }, NO);
}
id pushId(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return text(d.pushId()); }, id(nil));
}
id title(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return text(d.title()); }, id(nil));
}
id content(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return text(d.content()); }, id(nil));
}
id eventURLString(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return optionalText(d.eventURLString()); }, id(nil));
}
id smallImageURLString(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return text(d.smallImageURLString()); }, id(nil));
}
id bigImageURLString(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return text(d.bigImageURLString()); }, id(nil));
}
id contentId(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return text(d.contentId()); }, id(nil));
}
void setContentId(id self, SEL, id value) {
  auto data = dataOf(self);
  auto contentId = textArgument(value, "setContentId:");
  if (data && contentId) data->setContentId(std::move(*contentId));
}
long style(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return static_cast<long>(d.style()); }, 0L);
}
id sound(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return optionalText(d.sound()); }, id(nil));
}
id extensionMessage(id self, SEL) {
  return withData(
      self,
      [](const OVPushData& d) {
        return d.extensionMessage() ? o::makeDictionary(*d.extensionMessage()).autoreleased()
                                    : id(nil);
      },
      id(nil));
}
long disturbType(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return static_cast<long>(d.disturbType()); }, 0L);
}
id imageURLString(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return optionalText(d.imageURLString()); }, id(nil));
}

// Content extensions on UNMutableNotificationContent (writers) and UNNotificationContent
// (readers). A text argument of another class counts as no text: nothing is written.
void contentSetId(id self, SEL, id value) {
  auto content = o::mutableNotificationContentFrom(self);
  auto pushId = textArgument(value, "setId:");
  if (content && pushId) setId(*content, *pushId);
}
void contentSetContentId(id self, SEL, id value) {
  auto content = o::mutableNotificationContentFrom(self);
  auto contentId = textArgument(value, "setContentId:");
  if (content && contentId) pushkit::setContentId(*content, *contentId);
}
void contentSetDistrubType(id self, SEL, long value) {
  if (auto content = o::mutableNotificationContentFrom(self)) setDistrubType(*content, value);
}
// No dictionary (nil or another class) removes the key, as an absent message does.
void contentSetExtensionMessage(id self, SEL, id message) {
  auto content = o::mutableNotificationContentFrom(self);
  if (!content) return;
  auto dictionary = o::dictionaryFrom(message);
  if (!dictionary && message) logWrongClass("setExtensionMessage:", "NSDictionary", message);
  pushkit::setExtensionMessage(*content, dictionary);
}
void contentSetImageURL(id self, SEL, id url, id identifier) {
  auto content = o::mutableNotificationContentFrom(self);
  if (!content) return;
  auto file = o::urlFrom(url);
  if (!file && url) logWrongClass("setImageURL:withIdentifier:", "NSURL", url);
  setImageURL(*content, file, textArgument(identifier, "setImageURL:withIdentifier:").value_or(""));
}
id contentExtensionMessage(id self, SEL) {
  auto content = o::notificationContentFrom(self);
  if (!content) return nil;
  auto message = pushkit::extensionMessage(*content);
  if (!message) return nil;
  platform::Dictionary dictionary;
  for (auto& [key, value] : *message) dictionary.set(key, value);
  return o::makeDictionary(std::move(dictionary)).autoreleased();
}
long contentDisturbType(id self, SEL) {
  auto content = o::notificationContentFrom(self);
  return content ? static_cast<long>(pushkit::disturbType(*content)) : 0;
}

}  // namespace

void logWrongClass(const char* selectorName, const char* expected, id object) {
  platform::OSLog("OrvantaPushKit", "runtime")
      .log(platform::OSLogType::error, std::string(selectorName) + " takes " + expected + ", not " +
                                           o::className(object) +
                                           "; the argument counts as absent");
}

std::optional<std::string> textArgument(id object, const char* selectorName) {
  auto text = o::stringFrom(object);
  if (!text && object) logWrongClass(selectorName, "NSString", object);
  return text;
}

StrongRef makePushData(const OVPushData& data) {
  return o::makeInstance(
      gPushData, std::make_unique<o::ObjectBox<OVPushData>>(std::make_shared<OVPushData>(data)));
}

void registerPushDataClass() {
  gPushData = o::registerClass(
      {"OVPushData",
       "NSObject",
       {
           o::method("initWithUserInfo:", &initWithUserInfo),
           o::method("isContentAvailable", &isContentAvailable),
           o::method("pushId", &pushId),
           o::method("title", &title),
           o::method("content", &content),
           o::method("eventURLString", &eventURLString),
           o::method("smallImageURLString", &smallImageURLString),
           o::method("bigImageURLString", &bigImageURLString),
           o::method("contentId", &contentId),
           o::method("setContentId:", &setContentId),
           o::method("style", &style),
           o::method("sound", &sound),
           o::method("extensionMessage", &extensionMessage),
           o::method("disturbType", &disturbType),
           o::method("imageURLString", &imageURLString),
       },
       {o::method("isContentAvailableWithUserInfo:", &isContentAvailableWithUserInfo)}});

  // The content extensions, added to the platform's content classes as a category would.
  o::addCategory(o::UNMutableNotificationContentClass(),
                 {
                     o::method("setId:", &contentSetId),
                     o::method("setContentId:", &contentSetContentId),
                     o::method("setImageURL:withIdentifier:", &contentSetImageURL),
                     o::method("setExtensionMessage:", &contentSetExtensionMessage),
                     o::method("setDistrubType:", &contentSetDistrubType),
                 });
  o::addCategory(o::UNNotificationContentClass(),
                 {
                     o::method("extensionMessage", &contentExtensionMessage),
                     o::method("disturbType", &contentDisturbType),
                 });
}

}  // namespace pushkit::objc

namespace pushkit {
Class OVPushDataClass() { return objc::gPushData; }
}  // namespace pushkit

extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_OVPushData = 0;
