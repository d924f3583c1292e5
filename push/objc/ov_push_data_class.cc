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

// Gives an empty pointer when self carries no OVPushData, such as an instance that skipped
// -initWithUserInfo:, and each accessor below then answers its fallback.
std::shared_ptr<OVPushData> dataOf(id self) { return o::objectOf<OVPushData>(self, gPushData); }

// Runs `read` on the payload, or gives `fallback` for an instance that was never initialised
// with a payload (there is no payload without -initWithUserInfo:).
template <typename Read, typename T>
T withData(id self, Read read, T fallback) {
  // The shared pointer held here keeps the payload alive while `read` runs.
  auto data = dataOf(self);
  return data ? read(*data) : fallback;
}

id text(const std::string& value) { return o::makeString(value).autoreleased(); }
// Absent becomes nil rather than an empty string, so eventURLString, sound and imageURLString let
// the caller tell a missing value from an empty one, while the plain text getters never answer nil
// for an initialised instance.
id optionalText(const std::optional<std::string>& value) { return value ? text(*value) : nil; }

// A user-info argument: a dictionary, else (nil, another class) an empty one, which parses to the
// defaults as a payload without keys does.
platform::Dictionary userInfoArgument(id userInfo, SEL selector) {
  auto dictionary = o::dictionaryFrom(userInfo);
  if (!dictionary && userInfo) logWrongClass(selector, "NSDictionary", userInfo);
  // Nil and an object of another class both give the empty dictionary, but only the other class is
  // logged, so a caller passing nil gets the defaults silently.
  return dictionary.value_or(platform::Dictionary());
}

// A class method: it parses the dictionary only to answer the question and keeps no instance.
BOOL isContentAvailableWithUserInfo(id, SEL cmd, id userInfo) {
  return OVPushData::isContentAvailable(userInfoArgument(userInfo, cmd)) ? YES : NO;
}

id initWithUserInfo(id self, SEL cmd, id userInfo) {
  // The payload is parsed once here; every getter reads this parsed copy, and only setContentId
  // changes it afterwards.
  o::setBox(self, std::make_unique<o::ObjectBox<OVPushData>>(
                      std::make_shared<OVPushData>(userInfoArgument(userInfo, cmd))));
  return self;
}

BOOL isContentAvailable(id self, SEL) {
  return withData(
      self, [](const OVPushData& d) { return d.isContentAvailable() ? YES : NO; }, NO);
}
id pushId(id self, SEL) {
  // Nil means no payload; with a payload the answer is a string, possibly empty.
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
void setContentId(id self, SEL cmd, id value) {
  auto data = dataOf(self);
  auto contentId = textArgument(value, cmd);
  // Nil gives no value and another class is refused, so both leave the content id unchanged; nil
  // does not clear it.
  if (data && contentId.value) data->setContentId(std::move(*contentId.value));
}
long style(id self, SEL) {
  // The style travels as its integer raw value, with 0 for an instance without a payload, as
  // disturbType does below.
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
        // A dictionary is built afresh on each call, so changing the returned object does not
        // touch the payload.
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
void contentSetId(id self, SEL cmd, id value) {
  // Empty unless self is a mutable notification content, so nothing is written on any other
  // receiver.
  auto content = o::mutableNotificationContentFrom(self);
  auto pushId = textArgument(value, cmd);
  if (content && pushId.value) setId(*content, *pushId.value);
}
void contentSetContentId(id self, SEL cmd, id value) {
  auto content = o::mutableNotificationContentFrom(self);
  auto contentId = textArgument(value, cmd);
  if (content && contentId.value) pushkit::setContentId(*content, *contentId.value);
}
// The raw long goes to setDistrubType unchecked; this method does no range check of its own.
void contentSetDistrubType(id self, SEL, long value) {
  if (auto content = o::mutableNotificationContentFrom(self)) setDistrubType(*content, value);
}
// Nil removes the key, as an absent message does; an object of another class is refused.
void contentSetExtensionMessage(id self, SEL cmd, id message) {
  auto content = o::mutableNotificationContentFrom(self);
  auto dictionary = argument(message, &o::dictionaryFrom, cmd, "NSDictionary");
  if (!content || dictionary.refused) return;
  // An empty optional from a nil argument removes the stored message rather than writing an empty
  // one.
  pushkit::setExtensionMessage(*content, dictionary.value);
}
void contentSetImageURL(id self, SEL cmd, id url, id identifier) {
  auto content = o::mutableNotificationContentFrom(self);
  if (!content) return;
  auto file = o::urlFrom(url);
  if (!file && url) logWrongClass(cmd, "NSURL", url);
  // Unlike the other writers, setImageURL still runs without a usable URL (passed as absent) and
  // with a nil or wrong-class identifier (passed as an empty text).
  setImageURL(*content, file, textArgument(identifier, cmd).value.value_or(""));
}
id contentExtensionMessage(id self, SEL) {
  // UNMutableNotificationContent is a subclass of UNNotificationContent, so these readers also
  // answer on mutable contents.
  auto content = o::notificationContentFrom(self);
  if (!content) return nil;
  auto message = pushkit::extensionMessage(*content);
  if (!message) return nil;
  platform::Dictionary dictionary;
  // Each entry is copied into a platform::Dictionary, the type makeDictionary bridges.
  for (auto& [key, value] : *message) dictionary.set(key, value);
  return o::makeDictionary(std::move(dictionary)).autoreleased();
}
long contentDisturbType(id self, SEL) {
  auto content = o::notificationContentFrom(self);
  // Zero for a receiver that is no notification content, the same fallback the OVPushData getters
  // use.
  return content ? static_cast<long>(pushkit::disturbType(*content)) : 0;
}

}  // namespace

// For calls that go on without the argument; for example, updateLUID: given a number logs
// "updateLUID: takes NSString, not NSNumber; the argument counts as absent".
void logWrongClass(SEL selector, const char* expected, id object) {
  platform::OSLog("OrvantaPushKit", "runtime")
      .log(platform::OSLogType::error, std::string(sel_getName(selector)) + " takes " + expected +
                                           ", not " + o::className(object) +
                                           "; the argument counts as absent");
}

// For calls that stop entirely, so the log says nothing was changed.
void logRefused(SEL selector, const char* expected, id object) {
  platform::OSLog("OrvantaPushKit", "runtime")
      .log(platform::OSLogType::error, std::string(sel_getName(selector)) + " takes " + expected +
                                           ", not " + o::className(object) +
                                           "; refused, nothing was changed");
}

// By its callers' use, nil gives an empty value that is not refused, an NSString gives its text,
// and any other class is refused.
Argument<std::string> textArgument(id object, SEL selector) {
  return argument(object, &o::stringFrom, selector, "NSString");
}

// Copies the payload, so the new instance does not share later changes with `data`; the caller
// owns the returned reference.
StrongRef makePushData(const OVPushData& data) {
  return o::makeInstance(
      gPushData, std::make_unique<o::ObjectBox<OVPushData>>(std::make_shared<OVPushData>(data)));
}

// The methods, each declared once.
namespace {
const o::MethodDecl kIsContentAvailableWithUserInfo{"isContentAvailableWithUserInfo:",
                                                    &isContentAvailableWithUserInfo};
const o::MethodDecl kInitWithUserInfo{"initWithUserInfo:", &initWithUserInfo};
const o::MethodDecl kIsContentAvailable{"isContentAvailable", &isContentAvailable};
const o::MethodDecl kPushId{"pushId", &pushId};
const o::MethodDecl kTitle{"title", &title};
const o::MethodDecl kContent{"content", &content};
const o::MethodDecl kEventURLString{"eventURLString", &eventURLString};
const o::MethodDecl kSmallImageURLString{"smallImageURLString", &smallImageURLString};
const o::MethodDecl kBigImageURLString{"bigImageURLString", &bigImageURLString};
const o::MethodDecl kContentId{"contentId", &contentId};
const o::MethodDecl kSetContentId{"setContentId:", &setContentId};
const o::MethodDecl kStyle{"style", &style};
const o::MethodDecl kSound{"sound", &sound};
const o::MethodDecl kExtensionMessage{"extensionMessage", &extensionMessage};
const o::MethodDecl kDisturbType{"disturbType", &disturbType};
const o::MethodDecl kImageURLString{"imageURLString", &imageURLString};

// This shares the selector setContentId: with kSetContentId, but it is installed on
// UNMutableNotificationContent, so the two do not collide; the same holds for extensionMessage and
// disturbType.
const o::MethodDecl kContentSetId{"setId:", &contentSetId};
const o::MethodDecl kContentSetContentId{"setContentId:", &contentSetContentId};
const o::MethodDecl kContentSetImageURL{"setImageURL:withIdentifier:", &contentSetImageURL};
const o::MethodDecl kContentSetExtensionMessage{"setExtensionMessage:",
                                                &contentSetExtensionMessage};
const o::MethodDecl kContentSetDistrubType{"setDistrubType:", &contentSetDistrubType};
const o::MethodDecl kContentExtensionMessage{"extensionMessage", &contentExtensionMessage};
const o::MethodDecl kContentDisturbType{"disturbType", &contentDisturbType};
}  // namespace

KitTable pushDataTable() {
  return {
      {"OVPushData", "NSObject",
       o::entries(kInitWithUserInfo, kIsContentAvailable, kPushId, kTitle, kContent,
                  kEventURLString, kSmallImageURLString, kBigImageURLString, kContentId,
                  kSetContentId, kStyle, kSound, kExtensionMessage, kDisturbType, kImageURLString),
       o::entries(kIsContentAvailableWithUserInfo)}};
}

// The content extensions, added to the platform's content classes as a category would.
KitTable mutableContentCategoryTable() {
  // No superclass, since the class already exists, and the trailing true marks the table as a
  // category.
  return {{"UNMutableNotificationContent", nullptr,
           o::entries(kContentSetId, kContentSetContentId, kContentSetImageURL,
                      kContentSetExtensionMessage, kContentSetDistrubType)},
          true};
}
KitTable contentCategoryTable() {
  return {
      {"UNNotificationContent", nullptr, o::entries(kContentExtensionMessage, kContentDisturbType)},
      true};
}

ORVANTA_OBJC_CLASS_SYMBOL(OVPushData);

void registerPushDataClass() {
  gPushData = o::registerClass(pushDataTable().table);
  // Each category is installed into an existing platform class found by name; requireClass is
  // given the class named in the table.
  for (const KitTable& category : {mutableContentCategoryTable(), contentCategoryTable()}) {
    o::addCategory(o::requireClass(category.table.name), category.table.instanceMethods);
  }
}

}  // namespace pushkit::objc

namespace pushkit {
// Nil until registerPushDataClass has run.
Class OVPushDataClass() { return objc::gPushData; }
}  // namespace pushkit
