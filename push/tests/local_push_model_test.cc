/*
 * Tests LocalPushModel and its variant type LocalPushConentModel along two separate paths. One is
 * generatePushEntityFromJson, which takes each key only when its JSON type fits and otherwise
 * keeps a default. The other is keyed coding through JSONEncoder and JSONDecoder, which is strict
 * and reports the failing key and path. json() turns test text into a dictionary. kDefinition is
 * the full model that the coding tests encode, decode, alter and break.
 */
#include "OrvantaPushKit/local_push_model.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/foundation/json.h"
#include "platform/foundation/json_decoder.h"
#include "platform/foundation/json_encoder.h"

namespace {

using platform::DecodingError;
using pushkit::LocalPushConentModel;
using pushkit::LocalPushModel;
using pushkit::PushInterruptionLevel;

// A parse failure or a non-object root fails the check and returns an empty dictionary, so the
// case still runs against the factory defaults.
platform::Dictionary json(const std::string& text) {
  auto value = platform::JSONSerialization::jsonObject(text);
  EXPECT_TRUE(value && value->asDictionary()) << text;
  return value && value->asDictionary() ? *value->asDictionary() : platform::Dictionary{};
}

std::set<std::string> keysOf(const LocalPushModel::ContentMap& map) {
  std::set<std::string> keys;
  for (const auto& [key, variant] : map) keys.insert(key);
  return keys;
}

// Plain construction gives empty strings, zeros, the active level and a variant with no sound. Raw
// level 2 maps to timeSensitive, while 0 and 3 map to nothing.
TEST(LocalPushModel, PlainConstructorsHoldTheDefaults) {
  LocalPushModel model;
  EXPECT_EQ(model.id(), "");
  EXPECT_EQ(model.alarmTime(), 0);
  EXPECT_FALSE(model.isRepeat());
  EXPECT_EQ(model.repeatInterval(), 0);
  EXPECT_TRUE(model.extensionMessage().empty());
  EXPECT_EQ(model.disturbType(), 0);
  EXPECT_TRUE(model.contentMap().empty());
  EXPECT_EQ(model.interruptionLevel(), PushInterruptionLevel::active);
  LocalPushConentModel variant;
  EXPECT_EQ(variant.title(), "");
  EXPECT_EQ(variant.content(), "");
  EXPECT_EQ(variant.largeIcon(), "");
  EXPECT_EQ(variant.contentImage(), "");
  EXPECT_FALSE(variant.sound());
  EXPECT_EQ(pushkit::PushInterruptionLevelFromRaw(2), PushInterruptionLevel::timeSensitive);
  EXPECT_FALSE(pushkit::PushInterruptionLevelFromRaw(0));
  EXPECT_FALSE(pushkit::PushInterruptionLevelFromRaw(3));
}

// A key is read only when its JSON type fits; otherwise the default stays. A numeric id, alarmTime
// as text, isRepeat as 1 and repeatInterval 1.5 are all ignored. A missing id gives "void", unlike
// the constructor's "". Level 2 gives timeSensitive; 0, 3, "2" and 2.0 leave active. An alarmTime
// past the signed 64-bit range is dropped, but the signed maximum is kept. extensionMessage must
// have only string values or it stays empty. contentMap keeps only object entries.
TEST(LocalPushModel, JSONFactoryTakesEachKeyOnItsOwnByItsType) {
  struct Case {
    const char* json;
    std::string id = "void";
    std::int64_t alarmTime = 0;
    bool isRepeat = false;
    std::int64_t repeatInterval = 0;
    std::map<std::string, std::string> extensionMessage = {};
    PushInterruptionLevel level = PushInterruptionLevel::active;
    std::int64_t disturbType = 0;
    std::set<std::string> variants = {};
  };
  const Case cases[] = {
      {R"({})"},
      {R"({"id":"morning","alarmTime":-1500,"isRepeat":true,"repeatInterval":86400000,
           "disturbType":2,"interruptionLevel":2})",
       "morning",
       -1500,
       true,
       86400000,
       {},
       PushInterruptionLevel::timeSensitive,
       2},
      {R"({"id":5,"alarmTime":"5","isRepeat":1,"repeatInterval":1.5})"},
      {R"({"alarmTime":18446744073709551615,"repeatInterval":9223372036854775807})", "void", 0,
       false, 9223372036854775807},
      {R"({"interruptionLevel":0})"},
      {R"({"interruptionLevel":3})"},
      {R"({"interruptionLevel":"2"})"},
      {R"({"interruptionLevel":2.0})"},
      {R"({"disturbType":5})", "void", 0, false, 0, {}, PushInterruptionLevel::active, 5},
      {R"({"disturbType":"1"})"},
      {R"({"extensionMessage":{"a":"x","b":"y"}})", "void", 0, false, 0, {{"a", "x"}, {"b", "y"}}},
      {R"({"extensionMessage":{"a":"x","b":1}})"},
      {R"({"extensionMessage":"a=x"})"},
      {R"({"contentMap":{"c1":{"title":"T"},"c2":"text","c3":[]}})",
       "void",
       0,
       false,
       0,
       {},
       PushInterruptionLevel::active,
       0,
       {"c1"}},
      {R"({"contentMap":["c1"]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const LocalPushModel model = LocalPushModel::generatePushEntityFromJson(json(c.json));
    EXPECT_EQ(model.id(), c.id);
    EXPECT_EQ(model.alarmTime(), c.alarmTime);
    EXPECT_EQ(model.isRepeat(), c.isRepeat);
    EXPECT_EQ(model.repeatInterval(), c.repeatInterval);
    EXPECT_EQ(model.extensionMessage(), c.extensionMessage);
    EXPECT_EQ(model.interruptionLevel(), c.level);
    EXPECT_EQ(model.disturbType(), c.disturbType);
    EXPECT_EQ(keysOf(model.contentMap()), c.variants);
  }
}

// The factory keeps text keys as given and treats any other JSON type as missing. A missing
// largeIcon or contentImage becomes "", while a missing sound stays absent.
TEST(LocalPushModel, ContentFactoryTakesTextOnly) {
  struct Case {
    const char* json;
    std::string title, content;
    std::optional<std::string> largeIcon, contentImage, sound;
  };
  const Case cases[] = {
      {R"({})", "", "", "", "", std::nullopt},
      {R"({"title":"Daily","content":"Play","largeIcon":"icon","contentImage":"art",
           "sound":"chime.caf"})",
       "Daily", "Play", "icon", "art", "chime.caf"},
      {R"({"title":1,"content":null,"largeIcon":false,"contentImage":{},"sound":3})", "", "", "",
       "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto variant = LocalPushConentModel::generatePushEntityFromJson(json(c.json));
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant->title(), c.title);
    EXPECT_EQ(variant->content(), c.content);
    EXPECT_EQ(variant->largeIcon(), c.largeIcon);
    EXPECT_EQ(variant->contentImage(), c.contentImage);
    EXPECT_EQ(variant->sound(), c.sound);
  }
}

// The decoding-error test finds and replaces exact substrings of this text, so rewording it can
// make those finds fail.
constexpr const char* kDefinition =
    R"({"id":"streak","alarmTime":1767250800000,"isRepeat":true,"repeatInterval":86400000,)"
    R"("extensionMessage":{"screen":"daily"},"disturbType":1,"interruptionLevel":2,)"
    R"("contentMap":{"a":{"title":"A","content":"a body","contentImage":"art"},)"
    R"("b":{"title":"B","content":"b body","sound":"chime.caf"}}})";

// Keys are written in a fixed order, with interruptionLevel last. Factory variants carry "" for
// missing image names, so both names are written; sound appears only when set. The decoded model
// must match the built one field by field, including every variant.
TEST(LocalPushModel, KeyedCodingRoundTripsAFactoryModel) {
  const LocalPushModel built = LocalPushModel::generatePushEntityFromJson(json(kDefinition));
  auto text = platform::JSONEncoder{}.encode(built);
  ASSERT_TRUE(text);
  // All eight keys; a variant writes only the optional names it has.
  EXPECT_EQ(*text,
            R"({"id":"streak","alarmTime":1767250800000,"isRepeat":true,)"
            R"("repeatInterval":86400000,"extensionMessage":{"screen":"daily"},"disturbType":1,)"
            R"("contentMap":{"a":{"title":"A","content":"a body","largeIcon":"",)"
            R"("contentImage":"art"},"b":{"title":"B","content":"b body","largeIcon":"",)"
            R"("contentImage":"","sound":"chime.caf"}},"interruptionLevel":2})");

  auto decoded = platform::JSONDecoder().decode<LocalPushModel>(std::string_view(*text));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->id(), built.id());
  EXPECT_EQ(decoded->alarmTime(), built.alarmTime());
  EXPECT_EQ(decoded->isRepeat(), built.isRepeat());
  EXPECT_EQ(decoded->repeatInterval(), built.repeatInterval());
  EXPECT_EQ(decoded->extensionMessage(), built.extensionMessage());
  EXPECT_EQ(decoded->disturbType(), built.disturbType());
  EXPECT_EQ(decoded->interruptionLevel(), built.interruptionLevel());
  ASSERT_EQ(keysOf(decoded->contentMap()), keysOf(built.contentMap()));
  for (const auto& [key, variant] : built.contentMap()) {
    SCOPED_TRACE(key);
    const auto& back = *decoded->contentMap().at(key);
    EXPECT_EQ(back.title(), variant->title());
    EXPECT_EQ(back.content(), variant->content());
    EXPECT_EQ(back.largeIcon(), variant->largeIcon());
    EXPECT_EQ(back.contentImage(), variant->contentImage());
    EXPECT_EQ(back.sound(), variant->sound());
  }

  // Decoding, unlike the factory, leaves a missing image name absent.
  auto sparse = platform::JSONDecoder().decode<LocalPushConentModel>(
      std::string_view(R"({"title":"t","content":"c"})"));
  ASSERT_TRUE(sparse);
  EXPECT_FALSE(sparse->largeIcon());
  EXPECT_FALSE(sparse->contentImage());
  // Absent optional names are left out of the output, not written as null.
  EXPECT_EQ(platform::JSONEncoder{}.encode(*sparse), R"({"title":"t","content":"c"})");
}

// Values the kit accepts and schedules read back as they are scheduled: a null variant as an empty
// one, a level other than 2 as active.
TEST(LocalPushModel, KeyedCodingReadsBackWhatTheKitSchedules) {
  struct Case {
    const char* name;
    std::int64_t rawLevel;
    bool nullVariant;
    PushInterruptionLevel readBack;
  };
  const Case cases[] = {
      {"active", 1, false, PushInterruptionLevel::active},
      {"time-sensitive", 2, false, PushInterruptionLevel::timeSensitive},
      {"bare 7", 7, false, PushInterruptionLevel::active},
      {"bare 0", 0, false, PushInterruptionLevel::active},
      {"bare -2", -2, false, PushInterruptionLevel::active},
      {"null variant", 2, true, PushInterruptionLevel::timeSensitive},
  };
  // A case that fails an assertion leaves only itself.
  const auto check = [](const Case& c) {
    // Each call builds its own model from kDefinition, so a level or null entry set in one case
    // never reaches the next. The static_cast lets a raw level with no named enumerator reach the
    // encoder.
    LocalPushModel model = LocalPushModel::generatePushEntityFromJson(json(kDefinition));
    model.setInterruptionLevel(static_cast<PushInterruptionLevel>(c.rawLevel));
    if (c.nullVariant) model.contentMap()["empty"] = nullptr;
    platform::EncodingError encodingError;
    auto text = platform::JSONEncoder{}.encode(model, &encodingError);
    ASSERT_TRUE(text) << encodingError.debugDescription;
    DecodingError error;
    auto decoded = platform::JSONDecoder().decode<LocalPushModel>(std::string_view(*text), &error);
    ASSERT_TRUE(decoded) << error.description() << "\n" << *text;
    EXPECT_EQ(decoded->interruptionLevel(), c.readBack);
    // Only the null-variant case goes on. The decoded map must hold a, b and "empty", and "empty"
    // must be a non-null variant equal, field by field, to a default-constructed one.
    if (!c.nullVariant) return;
    ASSERT_EQ(keysOf(decoded->contentMap()), (std::set<std::string>{"a", "b", "empty"}));
    const auto& empty = decoded->contentMap().at("empty");
    ASSERT_TRUE(empty);
    const LocalPushConentModel plain;
    EXPECT_EQ(empty->title(), plain.title());
    EXPECT_EQ(empty->content(), plain.content());
    EXPECT_EQ(empty->largeIcon(), plain.largeIcon());
    EXPECT_EQ(empty->contentImage(), plain.contentImage());
    EXPECT_EQ(empty->sound(), plain.sound());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

// Each case replaces the first match of one substring in kDefinition. Decoding must then fail with
// the expected kind, the expected coding path, and a description naming the key. A missing key
// reports its container's path: empty at top level, contentMap/a for a variant. A wrong value's
// path ends with the key itself. Level 3 is a valid Int but not a level, so it is dataCorrupted,
// not typeMismatch.
TEST(LocalPushModel, KeyedDecodingErrorsNameTheKey) {
  struct Case {
    const char* name;
    std::string from, to;  // text of kDefinition replaced
    DecodingError::Kind kind;
    std::vector<std::string> path;
    const char* mentions;
  };
  const Case cases[] = {
      {"level missing",
       R"(,"interruptionLevel":2)",
       "",
       DecodingError::Kind::keyNotFound,
       {},
       "interruptionLevel"},
      {"level 3",
       R"("interruptionLevel":2)",
       R"("interruptionLevel":3)",
       DecodingError::Kind::dataCorrupted,
       {"interruptionLevel"},
       "invalid Int value 3"},
      {"level as text",
       R"("interruptionLevel":2)",
       R"("interruptionLevel":"2")",
       DecodingError::Kind::typeMismatch,
       {"interruptionLevel"},
       "Int"},
      {"id missing", R"("id":"streak",)", "", DecodingError::Kind::keyNotFound, {}, "\"id\""},
      {"alarm time as text",
       R"("alarmTime":1767250800000)",
       R"("alarmTime":"soon")",
       DecodingError::Kind::typeMismatch,
       {"alarmTime"},
       "Int"},
      {"flag as number",
       R"("isRepeat":true)",
       R"("isRepeat":1)",
       DecodingError::Kind::typeMismatch,
       {"isRepeat"},
       "Bool"},
      {"message value a number",
       R"({"screen":"daily"})",
       R"({"screen":7})",
       DecodingError::Kind::typeMismatch,
       {"extensionMessage", "screen"},
       "String"},
      {"variant without title",
       R"("title":"A",)",
       "",
       DecodingError::Kind::keyNotFound,
       {"contentMap", "a"},
       "\"title\""},
      {"variant sound a number",
       R"("sound":"chime.caf")",
       R"("sound":3)",
       DecodingError::Kind::typeMismatch,
       {"contentMap", "b", "sound"},
       "String"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = kDefinition;
    const auto at = text.find(c.from);
    // The case stops if the substring is absent, so a stale case fails here instead of decoding
    // the unchanged definition.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    DecodingError error;
    EXPECT_FALSE(platform::JSONDecoder().decode<LocalPushModel>(std::string_view(text), &error));
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.codingPath, c.path);
    EXPECT_NE(error.description().find(c.mentions), std::string::npos) << error.description();
  }
}

}  // namespace
