// Local notification definitions: the definition, its content variants and its interruption
// level, built from the host app's JSON or through keyed coding.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/json_decoder.h"
#include "platform/foundation/json_encoder.h"
#include "platform/foundation/value.h"

namespace pushkit {

// How far a local notification may interrupt the user. The raw values are the platform's
// interruption levels, handed to it unchanged.
enum class PushInterruptionLevel : std::int64_t {
  active = 1,         // the default
  timeSensitive = 2,  // breaks through focus modes that allow it
};

// The level with raw value `raw`: exactly 1 and 2 are levels; nothing otherwise.
std::optional<PushInterruptionLevel> PushInterruptionLevelFromRaw(std::int64_t raw);

// One content variant of a local notification: title, body, sound and the names of two bundle
// images. A plain mutable object whose accessors a subclass may override; build and change it
// on one thread, then hand it on.
class LocalPushConentModel {
 public:
  // Title and body "", both image names present and "", no sound.
  LocalPushConentModel() = default;
  virtual ~LocalPushConentModel() = default;
  LocalPushConentModel(const LocalPushConentModel&) = default;
  LocalPushConentModel& operator=(const LocalPushConentModel&) = default;

  // A variant from the JSON reader's dictionary. Never fails: each key counts only with a text
  // value ("title", "content", "largeIcon", "contentImage", "sound"); a missing or mistyped one
  // keeps the plain constructor's value.
  static std::shared_ptr<LocalPushConentModel> generatePushEntityFromJson(
      const platform::Dictionary& jsonDict);

  virtual const std::string& title() const { return title_; }
  virtual void setTitle(std::string title) { title_ = std::move(title); }
  // The body text.
  virtual const std::string& content() const { return content_; }
  virtual void setContent(std::string content) { content_ = std::move(content); }
  // A PNG of the main bundle, by name without extension: the fallback image.
  virtual const std::optional<std::string>& largeIcon() const { return largeIcon_; }
  virtual void setLargeIcon(std::optional<std::string> name) { largeIcon_ = std::move(name); }
  // A PNG of the main bundle, by name without extension: the preferred image.
  virtual const std::optional<std::string>& contentImage() const { return contentImage_; }
  virtual void setContentImage(std::optional<std::string> name) { contentImage_ = std::move(name); }
  // A sound file name as the platform's named sound takes it; nothing for the default sound.
  virtual const std::optional<std::string>& sound() const { return sound_; }
  virtual void setSound(std::optional<std::string> sound) { sound_ = std::move(sound); }

  // Keyed coding: writes "title" and "content", and "largeIcon", "contentImage" and "sound"
  // only when present.
  virtual void encode(platform::Encoder& encoder) const;
  // The decoding constructor: "title" and "content" must be text; the other three are read
  // when present and stay absent otherwise. Nothing (the failure recorded in the decoder, naming
  // the key) when a key is missing or of the wrong type.
  static std::optional<LocalPushConentModel> decode(platform::Decoder& decoder);

 private:
  std::string title_;
  std::string content_;
  std::optional<std::string> largeIcon_ = std::string();
  std::optional<std::string> contentImage_ = std::string();
  std::optional<std::string> sound_;
};

// A local notification definition: identifier, fire time, repetition, do-not-disturb rule,
// interruption level, extension message and content variants (one is chosen at random each
// time it is scheduled). A plain mutable value; copies share their variant objects. Use one
// object from one thread at a time.
class LocalPushModel {
 public:
  using ContentMap = std::map<std::string, std::shared_ptr<LocalPushConentModel>>;

  // id "", alarm time 0, not repeating, interval 0, no extension message, rule 0, no variants,
  // level active.
  LocalPushModel() = default;

  // A definition from the JSON reader's dictionary. Never fails; each key on its own:
  // "id" text (else "void"), "alarmTime" and "repeatInterval" 64-bit integers (else 0),
  // "isRepeat" boolean (else false), "extensionMessage" an object of text values only (else
  // empty), "interruptionLevel" the integer 2 for time-sensitive (any other value: active),
  // "disturbType" an integer kept as it is (else 0), "contentMap" an object whose object
  // members become variants (other members are left out).
  static LocalPushModel generatePushEntityFromJson(const platform::Dictionary& jsonDict);

  // The identifier: the request identifier, or the stem of the numbered ones.
  const std::string& id() const { return id_; }
  void setId(std::string id) { id_ = std::move(id); }
  // Fire time in milliseconds since 1970-01-01 00:00 UTC.
  std::int64_t alarmTime() const { return alarmTime_; }
  void setAlarmTime(std::int64_t milliseconds) { alarmTime_ = milliseconds; }
  bool isRepeat() const { return isRepeat_; }
  void setIsRepeat(bool repeats) { isRepeat_ = repeats; }
  // Repetition period in milliseconds; only its size class matters (daily, weekly, monthly).
  std::int64_t repeatInterval() const { return repeatInterval_; }
  void setRepeatInterval(std::int64_t milliseconds) { repeatInterval_ = milliseconds; }
  // Free text data carried in the notification.
  const std::map<std::string, std::string>& extensionMessage() const { return extensionMessage_; }
  void setExtensionMessage(std::map<std::string, std::string> message) {
    extensionMessage_ = std::move(message);
  }
  // The do-not-disturb rule, meant as an OVPushDisturbType raw value (0, 1, 2); kept unchanged.
  std::int64_t disturbType() const { return disturbType_; }
  void setDisturbType(std::int64_t rule) { disturbType_ = rule; }
  // The content variants by content identifier.
  const ContentMap& contentMap() const { return contentMap_; }
  ContentMap& contentMap() { return contentMap_; }
  void setContentMap(ContentMap variants) { contentMap_ = std::move(variants); }
  // The interruption level. A value cast from another integer is scheduled as active.
  PushInterruptionLevel interruptionLevel() const { return interruptionLevel_; }
  void setInterruptionLevel(PushInterruptionLevel level) { interruptionLevel_ = level; }

  // Keyed coding: all eight keys, "interruptionLevel" as its raw integer. Written as scheduled,
  // so that it reads back: a null variant as an empty one, a level cast from any other integer
  // as active (1).
  void encode(platform::Encoder& encoder) const;
  // The decoding constructor: every key must be present with its type and "interruptionLevel"
  // must be 1 or 2. Nothing (the failure recorded in the decoder, naming the key) otherwise.
  static std::optional<LocalPushModel> decode(platform::Decoder& decoder);

 private:
  std::string id_;
  std::int64_t alarmTime_ = 0;
  bool isRepeat_ = false;
  std::int64_t repeatInterval_ = 0;
  std::map<std::string, std::string> extensionMessage_;
  std::int64_t disturbType_ = 0;
  ContentMap contentMap_;
  PushInterruptionLevel interruptionLevel_ = PushInterruptionLevel::active;
};

}  // namespace pushkit
