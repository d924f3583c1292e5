/*
 * Converts a notification request to and from the two texts the pending store keeps: a compact
 * JSON object for the content and trigger, and the user info kept apart in the tagged text form.
 * encode builds a Dictionary and serializes it. decode parses the JSON with simdjson into a DOM
 * and reads fields through StoredReader without a value tree, then rebuilds the content and
 * trigger. Both directions walk kComponentFields, so calendar components are written and read
 * under the same keys. A missing required field or a field of the wrong type makes decode return
 * nothing rather than a partial request.
 */
#include "platform/usernotifications/pending_request_coding.h"

#include <simdjson.h>

#include "platform/foundation/json.h"
#include "platform/foundation/tagged_value.h"

namespace platform {

namespace {

// Pairs each stored key with the DateComponents member it holds. encodeTrigger and decodeTrigger
// both walk this table, so an entry added here covers both directions.
const std::pair<const char*, std::optional<std::int64_t> DateComponents::*> kComponentFields[] = {
    {"era", &DateComponents::era},       {"year", &DateComponents::year},
    {"month", &DateComponents::month},   {"day", &DateComponents::day},
    {"hour", &DateComponents::hour},     {"minute", &DateComponents::minute},
    {"second", &DateComponents::second}, {"weekday", &DateComponents::weekday},
};

// A missing trigger gives an empty Value, which is not the same as nothing. Nothing means a
// trigger kind the store cannot write, and it makes encode fail.
std::optional<Value> encodeTrigger(const UNNotificationTrigger* trigger) {
  if (!trigger) return Value();
  Dictionary out;
  if (const auto* calendar = dynamic_cast<const UNCalendarNotificationTrigger*>(trigger)) {
    Dictionary components;
    for (const auto& [name, field] : kComponentFields) {
      // Only set components are written; an unset one is left out, so decoding leaves it unset.
      if (const auto& value = calendar->dateComponents().*field) {
        components.set(name, static_cast<long long>(*value));
      }
    }
    out.set("type", "calendar");
    out.set("dateComponents", std::move(components));
  } else if (const auto* interval =
                 dynamic_cast<const UNTimeIntervalNotificationTrigger*>(trigger)) {
    out.set("type", "timeInterval");
    out.set("timeInterval", interval->timeInterval());
    // The start date is kept so fire dates still count from when the trigger was made, not from
    // when it is read back.
    out.set("startDate", interval->startDate().secondsSince1970);
  } else if (dynamic_cast<const UNPushNotificationTrigger*>(trigger)) {
    out.set("type", "push");
  } else {
    return std::nullopt;  // a trigger kind the store does not know
  }
  // Written for every kind, because decodeTrigger requires it before looking at the type.
  out.set("repeats", trigger->repeats());
  return Value(std::move(out));
}

// Reads a stored request straight from the reader's document, without a value tree.
class StoredReader {
 public:
  explicit StoredReader(simdjson::dom::object object) : object_(object) {}

  // Fails when the key is missing or not a string. The view points into the parser's document, so
  // it is copied into `out` before that document can be reused.
  bool text(const char* key, std::string& out) const {
    std::string_view view;
    if (object_[key].get_string().get(view) != simdjson::SUCCESS) return false;
    out.assign(view);
    return true;
  }
  // A missing text reads as empty; one of another type fails.
  bool optionalText(const char* key, std::string& out) const { return !has(key) || text(key, out); }
  // Fails for a missing key, a non-number, or a number with a fraction or outside the int64 range.
  bool integer(const char* key, std::int64_t& out) const {
    return object_[key].get_int64().get(out) == simdjson::SUCCESS;
  }
  bool number(const char* key, double& out) const {
    return object_[key].get_double().get(out) == simdjson::SUCCESS;
  }
  bool boolean(const char* key, bool& out) const {
    return object_[key].get_bool().get(out) == simdjson::SUCCESS;
  }
  // True for any present value, including null and values of the wrong type. Callers use it to
  // tell "absent, so empty" apart from "present but invalid".
  bool has(const char* key) const { return object_[key].error() == simdjson::SUCCESS; }
  bool object(const char* key, simdjson::dom::object& out) const {
    return object_[key].get_object().get(out) == simdjson::SUCCESS;
  }
  bool array(const char* key, simdjson::dom::array& out) const {
    return object_[key].get_array().get(out) == simdjson::SUCCESS;
  }
  bool isNull(const char* key) const { return object_[key].is_null(); }

 private:
  simdjson::dom::object object_;
};

std::optional<std::shared_ptr<const UNNotificationTrigger>> decodeTrigger(
    const StoredReader& stored) {
  // An explicit JSON null stands for no trigger and yields an empty pointer. The outer optional
  // stays set, because nothing is kept to mean unreadable text.
  if (stored.isNull("trigger")) return std::shared_ptr<const UNNotificationTrigger>();
  simdjson::dom::object object;
  if (!stored.object("trigger", object)) return std::nullopt;
  const StoredReader trigger(object);
  std::string type;
  bool repeats = false;
  if (!trigger.text("type", type) || !trigger.boolean("repeats", repeats)) return std::nullopt;
  if (type == "calendar") {
    simdjson::dom::object fields;
    if (!trigger.object("dateComponents", fields)) return std::nullopt;
    const StoredReader reader(fields);
    DateComponents components;
    // A component that is present must be an integer; a missing one stays unset. For example,
    // {"hour": 9, "minute": "30"} fails the whole request.
    for (const auto& [name, field] : kComponentFields) {
      std::int64_t value = 0;
      if (reader.integer(name, value)) {
        components.*field = value;
      } else if (reader.has(name)) {
        return std::nullopt;
      }
    }
    return std::make_shared<const UNCalendarNotificationTrigger>(std::move(components), repeats);
  }
  if (type == "timeInterval") {
    double interval = 0, start = 0;
    if (!trigger.number("timeInterval", interval) || !trigger.number("startDate", start)) {
      return std::nullopt;
    }
    // Goes through make() so a stored value is checked again. A repeating 30-second interval, or a
    // non-finite interval or start, decodes to nothing.
    auto made = UNTimeIntervalNotificationTrigger::make(interval, repeats, Date{start});
    if (!made) return std::nullopt;
    return made;
  }
  if (type == "push") return std::make_shared<const UNPushNotificationTrigger>();
  return std::nullopt;
}

}  // namespace

// User info and trigger are encoded first, so a value that cannot be stored fails before any JSON
// is built.
std::optional<PendingRequestCoding::Stored> PendingRequestCoding::encode(
    const UNNotificationRequest& request) {
  const UNNotificationContent& content = request.content();
  auto userInfo = encodeTaggedText(Value(content.userInfo()));
  auto trigger = encodeTrigger(request.trigger().get());
  if (!userInfo || !trigger) return std::nullopt;

  // Empty texts and lists are left out; reading takes a missing one as empty.
  Dictionary stored;
  // Title and body are always written, even when empty, because decode requires both keys.
  stored.set("title", content.title());
  if (!content.subtitle().empty()) stored.set("subtitle", content.subtitle());
  stored.set("body", content.body());
  if (content.badge()) stored.set("badge", static_cast<long long>(*content.badge()));
  // A sound object without a name means the default sound; no "sound" key means no sound.
  if (const auto& sound = content.sound()) {
    Dictionary soundValue;
    if (sound->name) soundValue.set("name", *sound->name);
    stored.set("sound", std::move(soundValue));
  }
  // The level is stored as its raw number; decode refuses anything outside 0 to 3.
  stored.set("interruptionLevel", static_cast<long long>(content.interruptionLevel()));
  Array attachments;
  for (const auto& attachment : content.attachments()) {
    // Each attachment is stored with its file path rather than its URL. decode rebuilds the URL
    // with fileURLWithPath through the friend constructor, without the file checks that
    // attachment() makes.
    attachments.push_back(Value(Dictionary{{"identifier", attachment.identifier()},
                                           {"path", attachment.url().path()},
                                           {"type", attachment.type()}}));
  }
  if (!attachments.empty()) stored.set("attachments", std::move(attachments));
  if (!content.categoryIdentifier().empty()) {
    stored.set("categoryIdentifier", content.categoryIdentifier());
  }
  if (!content.threadIdentifier().empty()) {
    stored.set("threadIdentifier", content.threadIdentifier());
  }
  stored.set("trigger", std::move(*trigger));
  auto text = JSONSerialization::data(Value(std::move(stored)));
  if (!text) return std::nullopt;
  return Stored{std::move(*text), std::move(*userInfo)};
}

std::optional<UNNotificationRequest> PendingRequestCoding::decode(std::string identifier,
                                                                  std::string_view request,
                                                                  std::string_view userInfo) {
  // The parser owns the document that StoredReader views point into, so every value read is copied
  // out before the next decode on this thread. simdjson needs SIMDJSON_PADDING readable bytes past
  // the input. parse gets the true length with realloc off, so it reads the padded buffer in
  // place.
  thread_local simdjson::dom::parser parser;
  // One padded copy per thread, reused: no allocation per row.
  thread_local std::string padded;
  padded.assign(request);
  padded.append(simdjson::SIMDJSON_PADDING, '\0');
  simdjson::dom::object root;
  if (parser.parse(padded.data(), request.size(), false).get_object().get(root) !=
      simdjson::SUCCESS)
    return std::nullopt;
  const StoredReader stored(root);

  auto content = std::make_shared<UNMutableNotificationContent>();
  std::string title, subtitle, body, category, thread;
  std::int64_t level = 0;
  // Title and body must be strings. Subtitle, category and thread may be missing, which reads as
  // empty. The level must be an integer from 0 to 3, so a stored 4 fails.
  if (!stored.text("title", title) || !stored.text("body", body) ||
      !stored.optionalText("subtitle", subtitle) ||
      !stored.optionalText("categoryIdentifier", category) ||
      !stored.optionalText("threadIdentifier", thread) ||
      !stored.integer("interruptionLevel", level) || level < 0 || level > 3) {
    return std::nullopt;
  }
  content->setTitle(std::move(title));
  content->setSubtitle(std::move(subtitle));
  content->setBody(std::move(body));
  content->setCategoryIdentifier(std::move(category));
  content->setThreadIdentifier(std::move(thread));
  content->setInterruptionLevel(static_cast<UNNotificationInterruptionLevel>(level));
  if (stored.has("badge")) {
    std::int64_t badge = 0;
    if (!stored.integer("badge", badge)) return std::nullopt;
    content->setBadge(badge);
  }
  if (stored.has("sound")) {
    simdjson::dom::object sound;
    if (!stored.object("sound", sound)) return std::nullopt;
    std::string name;
    // A "name" that is missing, or is not a string, gives the default sound rather than a failure.
    content->setSound(StoredReader(sound).text("name", name)
                          ? UNNotificationSound::soundNamed(std::move(name))
                          : UNNotificationSound::defaultSound());
  }
  std::vector<UNNotificationAttachment> restored;
  if (stored.has("attachments")) {
    simdjson::dom::array attachments;
    if (!stored.array("attachments", attachments)) return std::nullopt;
    restored.reserve(attachments.size());
    for (simdjson::dom::element element : attachments) {
      simdjson::dom::object object;
      // Each element must be an object with identifier, path and type strings; a single bad
      // element fails the whole request.
      if (element.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
      const StoredReader attachment(object);
      std::string attachmentIdentifier, path, type;
      if (!attachment.text("identifier", attachmentIdentifier) || !attachment.text("path", path) ||
          !attachment.text("type", type)) {
        return std::nullopt;
      }
      restored.push_back(UNNotificationAttachment(std::move(attachmentIdentifier),
                                                  URL::fileURLWithPath(path), std::move(type)));
    }
  }
  content->setAttachments(std::move(restored));
  auto trigger = decodeTrigger(stored);
  if (!trigger) return std::nullopt;

  // The tagged text must decode to a dictionary; an array or scalar at the top fails.
  auto info = decodeTaggedText(userInfo);
  if (!info || !info->asDictionary()) return std::nullopt;
  content->setUserInfo(std::move(*info->asDictionary()));
  return UNNotificationRequest(std::move(identifier), std::move(content), std::move(*trigger));
}

}  // namespace platform
