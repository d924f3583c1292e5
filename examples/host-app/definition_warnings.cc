/*
 * Checks a local notification definition's JSON against what the kit's factory expects and
 * collects one warning line per problem. definitionWarnings makes a Checker and calls definition.
 * That method checks the top-level keys and fields, then hands each contentMap entry to variant,
 * which checks its text fields and its two images through text and image. Every finding goes
 * through warn into lines, in the order the checks run. Nothing is thrown, and the input is not
 * changed.
 */
#include "definition_warnings.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/foundation/bundle.h"
#include "platform/foundation/json.h"

namespace hostapp {

namespace {

// Both alarmTime and repeatInterval are in milliseconds, so kWeek is 604800000.
constexpr std::int64_t kDay = 86400000;  // milliseconds
constexpr std::int64_t kWeek = 7 * kDay;

// A value as it stands in the definition.
std::string shown(const platform::Value& value) {
  // Serialises the value back to JSON text, so a warning quotes it as written, for example a
  // string with its quotes. If serialising fails, the placeholder is used.
  return platform::JSONSerialization::data(value, platform::JSONSerialization::fragmentsAllowed)
      .value_or("(a value)");
}

// A linear scan, since each key list holds at most eight names.
bool oneOf(std::string_view key, std::initializer_list<std::string_view> keys) {
  for (std::string_view known : keys) {
    if (key == known) return true;
  }
  return false;
}

class Checker {
 public:
  // Warnings in the order the checks ran; definitionWarnings returns this vector as is.
  std::vector<std::string> lines;

  // "<field>: <problem>; <used>".
  void warn(const std::string& field, const std::string& problem, const std::string& used) {
    lines.push_back(field + ": " + problem + "; " + used);
  }

  // A text field; `used` says what a missing or mistyped one becomes. Quiet about a missing
  // field unless `required`.
  void text(const platform::Dictionary& json, const std::string& prefix, const char* key,
            const std::string& used, bool required = false) {
    const platform::Value* value = json.find(key);
    if (!value) {
      // A value of the wrong type is reported even when the field is optional.
      if (required) warn(prefix + key, "missing", used);
    } else if (!value->asString()) {
      warn(prefix + key, shown(*value) + " is not text", used);
    }
  }

  // An image name of a content variant: present as text, and a PNG of the main bundle.
  void image(const platform::Dictionary& variant, const std::string& prefix, const char* key,
             const std::string& missingUsed) {
    const platform::Value* value = variant.find(key);
    // A missing image key is not reported. An empty name passes too and skips the bundle lookup.
    if (!value) return;
    if (!value->asString()) {
      warn(prefix + key, shown(*value) + " is not text", "used none");
      return;
    }
    const std::string& name = *value->asString();
    // Looks the image up as name.png in the main bundle, so the caller must set the main bundle
    // first.
    if (!name.empty() && !platform::Bundle::main().url(name, "png")) {
      warn(prefix + key, "the app's bundle has no image \"" + name + ".png\"", missingUsed);
    }
  }

  void variant(const platform::Dictionary& json, const std::string& prefix) {
    // Unknown keys are reported, but the known ones are still checked below.
    for (const auto& [key, value] : json) {
      if (!oneOf(key, {"title", "content", "largeIcon", "contentImage", "sound"})) {
        warn(prefix + key, "not a key of a content variant", "ignored");
      }
    }
    text(json, prefix, "title", "used \"\"");
    text(json, prefix, "content", "used \"\"");
    text(json, prefix, "sound", "used the default sound");
    // The kit shows the content image when it is named, else the large icon.
    const platform::Value* contentImage = json.find("contentImage");
    // Only a non-empty text contentImage counts as named. This decides whether the largeIcon
    // warning says the icon is unused or that no image shows.
    const bool contentImageNamed =
        contentImage && contentImage->asString() && !contentImage->asString()->empty();
    // A contentImage whose file is missing does not fall back to largeIcon, and the warning says
    // so.
    image(json, prefix, "contentImage", "the notification shows no image (largeIcon is not tried)");
    image(json, prefix, "largeIcon",
          contentImageNamed ? "it is not used: contentImage comes first"
                            : "the notification shows no image");
  }

  void definition(const platform::Dictionary& json) {
    for (const auto& [key, value] : json) {
      if (!oneOf(key, {"id", "alarmTime", "isRepeat", "repeatInterval", "extensionMessage",
                       "interruptionLevel", "disturbType", "contentMap"})) {
        warn(key, "not a key of a definition", "ignored");
      }
    }
    // id is the only text field that is reported when missing.
    text(json, "", "id", "used \"void\"", true);

    const platform::Value* alarm = json.find("alarmTime");
    // A value that is present but not a 64-bit integer, such as a string or a fraction, is
    // reported like a missing one, with the value shown.
    if (!alarm || !alarm->asInt64()) {
      warn("alarmTime",
           alarm ? shown(*alarm) + " is not a 64-bit whole number of milliseconds since 1970"
                 : "missing",
           "used 0 (1970-01-01T00:00:00Z)");
    }

    const platform::Value* isRepeatValue = json.find("isRepeat");
    if (isRepeatValue && !isRepeatValue->asBool()) {
      warn("isRepeat", shown(*isRepeatValue) + " is not true or false", "used false");
    }
    // True only for a JSON true. A non-boolean was reported above and counts as false.
    const bool isRepeat = isRepeatValue && isRepeatValue->asBool() && *isRepeatValue->asBool();

    const platform::Value* rule = json.find("disturbType");
    std::int64_t disturbType = 0;
    // A non-integer leaves disturbType at 0. An integer outside 0 to 2 is kept, which skips the
    // interval check below, just as that warning says no rule applies.
    if (rule && !rule->asInt64()) {
      warn("disturbType", shown(*rule) + " is not an integer", "used 0 (no rule)");
    } else if (rule) {
      disturbType = *rule->asInt64();
      if (disturbType < 0 || disturbType > 2) {
        warn("disturbType", shown(*rule) + " is no do-not-disturb rule (0, 1 or 2)",
             isRepeat ? "no rule applies, and the definition still becomes 21 one-shot requests"
                      : "no rule applies");
      }
    }

    const platform::Value* interval = json.find("repeatInterval");
    if (interval && !interval->asInt64()) {
      warn("repeatInterval", shown(*interval) + " is not a 64-bit whole number of milliseconds",
           "used 0");
    }
    // Only repeating definitions with rule 0 have their interval judged.
    if (isRepeat && disturbType == 0) {
      const std::int64_t period = interval && interval->asInt64() ? *interval->asInt64() : 0;
      // Any period from 28 to 31 days inclusive counts as a month, so 2592000000 (30 days) passes
      // quietly.
      const bool monthly = period >= 28 * kDay && period <= 31 * kDay;
      if (period != kDay && period != kWeek && !monthly) {
        // Says what an odd period turns into. Under a second fires once, up to a day repeats
        // daily, up to a week weekly, and beyond that monthly. So 3600000 (an hour) repeats daily,
        // and 864000000 (ten days) repeats monthly.
        const char* repeats = period < 1000     ? "the request fires once, at the alarm time"
                              : period <= kDay  ? "the request repeats daily"
                              : period <= kWeek ? "the request repeats weekly"
                                                : "the request repeats monthly";
        warn("repeatInterval",
             (interval ? std::to_string(period) : std::string("missing")) +
                 " is not a day (86400000), a week (604800000) or a month of milliseconds",
             repeats);
      }
    }

    if (const platform::Value* message = json.find("extensionMessage")) {
      if (const platform::Dictionary* members = message->asDictionary()) {
        // Stops at the first non-text member, since one is enough to drop the whole message.
        for (const auto& [key, value] : *members) {
          if (!value.asString()) {
            warn("extensionMessage." + key, shown(value) + " is not text",
                 "used no extension message");
            break;
          }
        }
      } else {
        warn("extensionMessage", shown(*message) + " is not an object",
             "used no extension message");
      }
    }

    if (const platform::Value* level = json.find("interruptionLevel")) {
      const auto raw = level->asInt64();
      // A missing interruptionLevel is not reported; a present one must be exactly 1 or 2.
      if (!raw || (*raw != 1 && *raw != 2)) {
        warn("interruptionLevel", shown(*level) + " is not 1 or 2", "used 1 (active)");
      }
    }

    const platform::Value* variants = json.find("contentMap");
    // Without a contentMap object, no variant can be checked, so the checks end here.
    if (!variants || !variants->asDictionary()) {
      warn("contentMap", variants ? shown(*variants) + " is not an object" : "missing",
           "nothing is scheduled");
      return;
    }
    for (const auto& [key, value] : *variants->asDictionary()) {
      if (const platform::Dictionary* object = value.asDictionary()) {
        variant(*object, "contentMap." + key + ".");
      } else {
        // A non-object variant is reported, and the other variants are still checked.
        warn("contentMap." + key, shown(value) + " is not an object", "left out");
      }
    }
  }
};

}  // namespace

std::vector<std::string> definitionWarnings(const platform::Dictionary& json) {
  Checker checker;
  checker.definition(json);
  return checker.lines;
}

}  // namespace hostapp
