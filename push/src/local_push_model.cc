/*
 * Builds local push models from JSON dictionaries, and writes and reads them through a keyed
 * encoder and decoder. LocalPushModel carries an id, an alarm time, a repeat flag and interval, a
 * text map of extension messages and a disturb type. It also holds an interruption level and
 * content variants keyed by name, each a LocalPushConentModel. Reading JSON is lenient: a missing
 * or mistyped value leaves a default. Decoding is strict: every key that encode writes must come
 * back, or the result is nullopt.
 */
#include "OrvantaPushKit/local_push_model.h"

#include <algorithm>

namespace pushkit {

namespace {

// Each reader answers only for a value of its own kind: a missing key and a mistyped value are
// alike.
std::optional<std::string> textAt(const platform::Dictionary& json, std::string_view key) {
  const platform::Value* value = json.find(key);
  if (value && value->asString()) return *value->asString();
  return std::nullopt;
}

std::optional<std::int64_t> integerAt(const platform::Dictionary& json, std::string_view key) {
  const platform::Value* value = json.find(key);
  return value ? value->asInt64() : std::nullopt;
}

std::optional<bool> booleanAt(const platform::Dictionary& json, std::string_view key) {
  const platform::Value* value = json.find(key);
  if (value && value->asBool()) return *value->asBool();
  return std::nullopt;
}

const platform::Dictionary* objectAt(const platform::Dictionary& json, std::string_view key) {
  const platform::Value* value = json.find(key);
  return value ? value->asDictionary() : nullptr;
}

constexpr const char* kInterruptionLevel = "interruptionLevel";

}  // namespace

std::optional<PushInterruptionLevel> PushInterruptionLevelFromRaw(std::int64_t raw) {
  // Only raw values 1 and 2 name a level; 0, 3 or a negative value give nullopt.
  if (raw == 1 || raw == 2) return static_cast<PushInterruptionLevel>(raw);
  return std::nullopt;
}

// ---- LocalPushConentModel ----

std::shared_ptr<LocalPushConentModel> LocalPushConentModel::generatePushEntityFromJson(
    const platform::Dictionary& jsonDict) {
  // Each text key is set only when it is present as text; the others keep the values a new model
  // starts with.
  auto variant = std::make_shared<LocalPushConentModel>();
  if (auto title = textAt(jsonDict, "title")) variant->setTitle(std::move(*title));
  if (auto content = textAt(jsonDict, "content")) variant->setContent(std::move(*content));
  if (auto name = textAt(jsonDict, "largeIcon")) variant->setLargeIcon(std::move(*name));
  if (auto name = textAt(jsonDict, "contentImage")) variant->setContentImage(std::move(*name));
  if (auto sound = textAt(jsonDict, "sound")) variant->setSound(std::move(*sound));
  return variant;
}

void LocalPushConentModel::encode(platform::Encoder& encoder) const {
  encoder.encode("title", title());
  encoder.encode("content", content());
  encoder.encode("largeIcon", largeIcon());
  encoder.encode("contentImage", contentImage());
  encoder.encode("sound", sound());
}

std::optional<LocalPushConentModel> LocalPushConentModel::decode(platform::Decoder& decoder) {
  auto title = decoder.decode<std::string>("title");
  auto content = decoder.decode<std::string>("content");
  auto largeIcon = decoder.decode<std::optional<std::string>>("largeIcon");
  auto contentImage = decoder.decode<std::optional<std::string>>("contentImage");
  auto sound = decoder.decode<std::optional<std::string>>("sound");
  // All five must decode, or the whole variant is nullopt.
  if (!title || !content || !largeIcon || !contentImage || !sound) return std::nullopt;
  LocalPushConentModel variant;
  variant.title_ = std::move(*title);
  variant.content_ = std::move(*content);
  variant.largeIcon_ = std::move(*largeIcon);
  variant.contentImage_ = std::move(*contentImage);
  variant.sound_ = std::move(*sound);
  return variant;
}

// ---- LocalPushModel ----

LocalPushModel LocalPushModel::generatePushEntityFromJson(const platform::Dictionary& jsonDict) {
  LocalPushModel model;
  // Defaults for absent or mistyped keys are id "void", alarm time and interval 0, and not
  // repeating.
  model.id_ = textAt(jsonDict, "id").value_or("void");
  model.alarmTime_ = integerAt(jsonDict, "alarmTime").value_or(0);
  model.isRepeat_ = booleanAt(jsonDict, "isRepeat").value_or(false);
  model.repeatInterval_ = integerAt(jsonDict, "repeatInterval").value_or(0);
  // The map is all or nothing: if any value is not text, as in {"a": "x", "b": 3}, the whole map
  // is dropped and the model keeps its starting extension message.
  if (const platform::Dictionary* message = objectAt(jsonDict, "extensionMessage")) {
    std::map<std::string, std::string> texts;
    bool allText = true;
    for (const auto& [key, value] : *message) {
      if (!value.asString()) {
        allText = false;
        break;
      }
      texts.insert_or_assign(key, *value.asString());
    }
    if (allText) model.extensionMessage_ = std::move(texts);
  }
  // Only a raw 2 sets time-sensitive; a missing key compares unequal, so an absent key, a 1 or any
  // other value keeps the starting level.
  if (integerAt(jsonDict, kInterruptionLevel) == 2) {
    model.interruptionLevel_ = PushInterruptionLevel::timeSensitive;
  }
  model.disturbType_ = integerAt(jsonDict, "disturbType").value_or(0);
  // Entries whose value is not an object are skipped; each object becomes a shared variant.
  if (const platform::Dictionary* variants = objectAt(jsonDict, "contentMap")) {
    for (const auto& [key, value] : *variants) {
      if (const platform::Dictionary* object = value.asDictionary()) {
        model.contentMap_.insert_or_assign(
            key, LocalPushConentModel::generatePushEntityFromJson(*object));
      }
    }
  }
  return model;
}

// Writes every key that decode requires.
void LocalPushModel::encode(platform::Encoder& encoder) const {
  encoder.encode("id", id_);
  encoder.encode("alarmTime", alarmTime_);
  encoder.encode("isRepeat", isRepeat_);
  encoder.encode("repeatInterval", repeatInterval_);
  encoder.encode("extensionMessage", extensionMessage_);
  encoder.encode("disturbType", disturbType_);
  // Written as the scheduler takes them, so that what is written reads back: a missing variant as
  // an empty one, a level other than time-sensitive as active.
  if (std::none_of(contentMap_.begin(), contentMap_.end(),
                   [](const auto& member) { return member.second == nullptr; })) {
    encoder.encode("contentMap", contentMap_);
  } else {
    // In a copy of the map, only the null slots are filled with empty variants; the model's own
    // map is not changed.
    ContentMap variants = contentMap_;
    for (auto& [key, variant] : variants) {
      if (!variant) variant = std::make_shared<LocalPushConentModel>();
    }
    encoder.encode("contentMap", variants);
  }
  const PushInterruptionLevel level = interruptionLevel_ == PushInterruptionLevel::timeSensitive
                                          ? PushInterruptionLevel::timeSensitive
                                          : PushInterruptionLevel::active;
  // Stored as its raw integer, which decode turns back through PushInterruptionLevelFromRaw.
  encoder.encode(kInterruptionLevel, static_cast<std::int64_t>(level));
}

std::optional<LocalPushModel> LocalPushModel::decode(platform::Decoder& decoder) {
  auto id = decoder.decode<std::string>("id");
  auto alarmTime = decoder.decode<std::int64_t>("alarmTime");
  auto isRepeat = decoder.decode<bool>("isRepeat");
  auto repeatInterval = decoder.decode<std::int64_t>("repeatInterval");
  auto extensionMessage = decoder.decode<std::map<std::string, std::string>>("extensionMessage");
  auto disturbType = decoder.decode<std::int64_t>("disturbType");
  auto contentMap = decoder.decode<ContentMap>("contentMap");
  auto level = decoder.decode<std::int64_t>(kInterruptionLevel);
  // A missing key ends in nullopt with no message; only an invalid level is reported to the
  // decoder through failForKey.
  if (!id || !alarmTime || !isRepeat || !repeatInterval || !extensionMessage || !disturbType ||
      !contentMap || !level) {
    return std::nullopt;
  }
  auto interruptionLevel = PushInterruptionLevelFromRaw(*level);
  if (!interruptionLevel) {
    decoder.failForKey(
        kInterruptionLevel,
        "Cannot initialize PushInterruptionLevel from invalid Int value " + std::to_string(*level));
    return std::nullopt;
  }
  LocalPushModel model;
  model.id_ = std::move(*id);
  model.alarmTime_ = *alarmTime;
  model.isRepeat_ = *isRepeat;
  model.repeatInterval_ = *repeatInterval;
  model.extensionMessage_ = std::move(*extensionMessage);
  model.disturbType_ = *disturbType;
  model.contentMap_ = std::move(*contentMap);
  model.interruptionLevel_ = *interruptionLevel;
  return model;
}

}  // namespace pushkit
