/*
 * Tests how OVPushData reads a notification payload and how the content extension helpers write
 * the kit's keys back into notification content. Text keys accept only strings and fall back to
 * "void" for the two ids and to an empty string for text. Number keys accept only integers, and
 * the style comes from an integer written as text. The enum range checks, the JSON helpers behind
 * the extension message, and the rule for image attachments are covered too: only existing files
 * of accepted types are attached, in call order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OrvantaPushKit/ov_push_data.h"
#include "OrvantaPushKit/push_content_extensions.h"
#include "platform/testing/temp_home.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using pushkit::OVPushData;
using pushkit::OVPushDisturbType;
using pushkit::OVPushStyle;

TEST(OVPushData, EmptyPayloadGivesEveryDefault) {
  OVPushData data(Dictionary{});
  // Both ids default to "void", text fields default to empty, and the event URL and sound default
  // to nothing.
  EXPECT_EQ(data.pushId(), "void");
  EXPECT_EQ(data.contentId(), "void");
  EXPECT_EQ(data.title(), "");
  EXPECT_EQ(data.content(), "");
  EXPECT_EQ(data.smallImageURLString(), "");
  EXPECT_EQ(data.bigImageURLString(), "");
  EXPECT_EQ(data.eventURLString(), std::nullopt);
  EXPECT_EQ(data.sound(), std::nullopt);
  EXPECT_FALSE(data.extensionMessage());
  EXPECT_EQ(data.style(), OVPushStyle::text);
  EXPECT_EQ(data.disturbType(), 0);
  EXPECT_FALSE(data.isContentAvailable());
  EXPECT_EQ(data.imageURLString(), "");
}

TEST(OVPushData, TextKeysTakeTextOnly) {
  Dictionary payload{{"vmr_id", "p1"},         {"vmr_title", "T"},
                     {"vmr_content", "C"},     {"vmr_event_url", "app://e"},
                     {"vmr_image_url", "s"},   {"vmr_big_image_url", "b"},
                     {"vmr_content_id", "c1"}, {"aps", Dictionary{{"sound", "ding.caf"}}}};
  OVPushData data(payload);
  EXPECT_EQ(data.pushId(), "p1");
  EXPECT_EQ(data.title(), "T");
  EXPECT_EQ(data.content(), "C");
  EXPECT_EQ(data.eventURLString(), "app://e");
  EXPECT_EQ(data.smallImageURLString(), "s");
  EXPECT_EQ(data.bigImageURLString(), "b");
  EXPECT_EQ(data.contentId(), "c1");
  // The sound is read from inside the aps dictionary.
  EXPECT_EQ(data.sound(), "ding.caf");

  // Any value that is not a string falls back to its default; this includes a sound given as a
  // dictionary.
  Dictionary wrongTypes{{"vmr_id", 5},
                        {"vmr_title", true},
                        {"vmr_content", Array{}},
                        {"vmr_event_url", 1.5},
                        {"vmr_image_url", nullptr},
                        {"vmr_content_id", Dictionary{}},
                        {"aps", Dictionary{{"sound", Dictionary{{"name", "x"}}}}}};
  OVPushData defaults(wrongTypes);
  EXPECT_EQ(defaults.pushId(), "void");
  EXPECT_EQ(defaults.title(), "");
  EXPECT_EQ(defaults.content(), "");
  EXPECT_EQ(defaults.eventURLString(), std::nullopt);
  EXPECT_EQ(defaults.smallImageURLString(), "");
  EXPECT_EQ(defaults.contentId(), "void");
  EXPECT_EQ(defaults.sound(), std::nullopt);
  // An aps entry that is not a dictionary yields no sound.
  EXPECT_EQ(OVPushData(Dictionary{{"aps", "text"}}).sound(), std::nullopt);

  OVPushData changed(payload);
  changed.setContentId("c2");
  EXPECT_EQ(changed.contentId(), "c2");
}

TEST(OVPushData, StyleRule) {
  struct Case {
    const char* name;
    Value value;
    OVPushStyle style;
  };
  // Only text counts, read as a whole integer with an optional plus sign and leading zeros, so
  // "0004" gives 4 and bigImage. Blanks, decimals, words, a lone sign, empty text and a number too
  // large to parse all give text, as do 0, 6, -1 and -2.
  const Case cases[] = {
      {"number 3 is the wrong type", Value(3), OVPushStyle::text},
      {"text 3", Value("3"), OVPushStyle::image},
      {"text +3", Value("+3"), OVPushStyle::image},
      {"text 4", Value("4"), OVPushStyle::bigImage},
      {"text 5", Value("5"), OVPushStyle::altImage},
      {"text 2", Value("2"), OVPushStyle::altText},
      {"text 6", Value("6"), OVPushStyle::text},
      {"text 0", Value("0"), OVPushStyle::text},
      {"text -1", Value("-1"), OVPushStyle::text},
      {"text -2", Value("-2"), OVPushStyle::text},
      {"text 3.5", Value("3.5"), OVPushStyle::text},
      {"text 3.0", Value("3.0"), OVPushStyle::text},
      {"blank then 3", Value(" 3"), OVPushStyle::text},
      {"3 then blank", Value("3 "), OVPushStyle::text},
      {"a word", Value("three"), OVPushStyle::text},
      {"lone sign", Value("+"), OVPushStyle::text},
      {"empty text", Value(""), OVPushStyle::text},
      {"overflow", Value("99999999999999999999"), OVPushStyle::text},
      {"leading zeros", Value("0004"), OVPushStyle::bigImage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OVPushData(Dictionary{{"vmr_style", c.value}}).style(), c.style);
  }
}

TEST(OVPushData, ImageURLRule) {
  struct Case {
    const char* name;
    const char* style;
    const char* small;
    const char* big;
    const char* expected;
  };
  // The big image is used only for style 4 and only when it is non-empty; every other case reports
  // the small one, empty or not.
  const Case cases[] = {
      {"style 4 with both takes the big one", "4", "s", "b", "b"},
      {"style 4 with an empty big one takes the small one", "4", "s", "", "s"},
      {"style 3 never takes the big one", "3", "", "b", ""},
      {"style 5 takes the small one", "5", "s", "b", "s"},
      {"style 1 still reports the small one", "1", "s", "b", "s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary payload{
        {"vmr_style", c.style}, {"vmr_image_url", c.small}, {"vmr_big_image_url", c.big}};
    EXPECT_EQ(OVPushData(payload).imageURLString(), c.expected);
  }
}

TEST(OVPushData, NumberKeysAndContentAvailable) {
  struct Case {
    const char* name;
    Dictionary payload;
    std::int64_t disturb;
    bool available;
  };
  // vmr_disturb_type must be an integer, not text or a bool, and has no range check, so 7 and -3
  // pass through. content-available counts only as the integer 1 inside an aps dictionary.
  const Case cases[] = {
      {"disturb as text is ignored", {{"vmr_disturb_type", "2"}}, 0, false},
      {"disturb 7 stays 7", {{"vmr_disturb_type", 7}}, 7, false},
      {"disturb negative stays", {{"vmr_disturb_type", -3}}, -3, false},
      {"disturb as bool is not a number", {{"vmr_disturb_type", true}}, 0, false},
      {"content-available 1", {{"aps", Dictionary{{"content-available", 1}}}}, 0, true},
      {"content-available text 1", {{"aps", Dictionary{{"content-available", "1"}}}}, 0, false},
      {"content-available 0", {{"aps", Dictionary{{"content-available", 0}}}}, 0, false},
      {"content-available true", {{"aps", Dictionary{{"content-available", true}}}}, 0, false},
      {"aps not a dictionary", {{"aps", Array{1}}}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OVPushData data(c.payload);
    EXPECT_EQ(data.disturbType(), c.disturb);
    EXPECT_EQ(data.isContentAvailable(), c.available);
    // The static check on the raw payload agrees with the parsed object.
    EXPECT_EQ(OVPushData::isContentAvailable(c.payload), c.available);
  }
}

TEST(OVPushData, ExtensionMessage) {
  struct Case {
    const char* name;
    Value value;
    std::optional<Dictionary> expected;
  };
  // The message must be text that holds a JSON object; an array, invalid JSON or a dictionary
  // given directly yields nothing.
  const Case cases[] = {
      {"object text", Value(R"({"k":"v"})"), Dictionary{{"k", "v"}}},
      {"object with other values", Value(R"({"n":1,"a":[true]})"),
       Dictionary{{"n", 1}, {"a", Array{true}}}},
      {"array text", Value(R"(["k"])"), std::nullopt},
      {"not JSON", Value("{k:v}"), std::nullopt},
      {"a dictionary object, not text", Value(Dictionary{{"k", "v"}}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OVPushData(Dictionary{{"vmr_extension_msg", c.value}}).extensionMessage(),
              c.expected);
  }
}

TEST(PushEnums, RawValues) {
  for (std::int64_t raw = -1; raw <= 6; ++raw) {
    SCOPED_TRACE(raw);
    // Across -1 to 6, style accepts raw values 1 to 5 and disturb type accepts 0 to 2.
    EXPECT_EQ(pushkit::OVPushStyleFromRaw(raw).has_value(), raw >= 1 && raw <= 5);
    EXPECT_EQ(pushkit::OVPushDisturbTypeFromRaw(raw).has_value(), raw >= 0 && raw <= 2);
  }
  EXPECT_EQ(pushkit::OVPushDisturbTypeAllCases(),
            (std::vector<OVPushDisturbType>{OVPushDisturbType::none, OVPushDisturbType::today,
                                            OVPushDisturbType::next24Hours}));
}

TEST(PushJSON, Helpers) {
  const Dictionary nested{{"a", Dictionary{{"b", nullptr}}}};
  // jsonDictionary returns only JSON objects and keeps a nested null; an array, a string or empty
  // input gives nothing.
  EXPECT_EQ(pushkit::jsonDictionary(R"({"a":{"b":null}})"), nested);
  EXPECT_FALSE(pushkit::jsonDictionary("[1]"));
  EXPECT_FALSE(pushkit::jsonDictionary("\"text\""));
  EXPECT_FALSE(pushkit::jsonDictionary(""));
  // Serialisation keeps insertion order and puts a backslash before the slash.
  EXPECT_EQ(pushkit::jsonString(Dictionary{{"u", "a/b"}, {"n", 1}}), R"({"u":"a\/b","n":1})");
  // Gives nothing for no dictionary, for an empty one, or for a value JSON cannot hold, such as a
  // date.
  EXPECT_FALSE(pushkit::jsonString(std::nullopt));
  EXPECT_FALSE(pushkit::jsonString(Dictionary{}));
  EXPECT_FALSE(pushkit::jsonString(Dictionary{{"when", platform::Date{5}}}));
  // Text that is not UTF-8 could never be read back: nothing, in a value or a key.
  EXPECT_FALSE(pushkit::jsonString(Dictionary{{"k", "caf\xe9"}}));
  EXPECT_FALSE(pushkit::jsonString(Dictionary{{"\xff", "v"}}));
}

TEST(PushContentExtensions, WriteAndReadTheKitKeys) {
  platform::UNMutableNotificationContent content;
  content.setUserInfo(Dictionary{{"other", "kept"}});
  pushkit::setId(content, "p9");
  pushkit::setContentId(content, "c9");
  // A value outside 0 to 2 reads back as none; writing 2 afterwards overwrites it.
  pushkit::setDistrubType(content, 7);
  EXPECT_EQ(pushkit::disturbType(content), OVPushDisturbType::none);
  pushkit::setDistrubType(content, 2);
  EXPECT_EQ(pushkit::disturbType(content), OVPushDisturbType::next24Hours);
  Dictionary message{{"a", "1"}, {"b", "x/y"}};
  // The message is stored as JSON text under vmr_extension_msg, next to the userInfo entries
  // already present.
  pushkit::setExtensionMessage(content, message);

  const Dictionary& info = content.userInfo();
  EXPECT_EQ(*info.find("other"), Value("kept"));
  EXPECT_EQ(*info.find("vmr_id"), Value("p9"));
  EXPECT_EQ(*info.find("vmr_content_id"), Value("c9"));
  EXPECT_EQ(*info.find("vmr_disturb_type"), Value(2));
  EXPECT_EQ(pushkit::jsonDictionary(*info.find("vmr_extension_msg")->asString()), message);
  EXPECT_EQ(pushkit::extensionMessage(content),
            (std::map<std::string, std::string>{{"a", "1"}, {"b", "x/y"}}));

  // OVPushData reads back what the setters wrote.
  OVPushData parsed(info);
  EXPECT_EQ(parsed.pushId(), "p9");
  EXPECT_EQ(parsed.extensionMessage(), message);

  pushkit::setExtensionMessage(content, Dictionary{{"n", 1}});
  EXPECT_FALSE(pushkit::extensionMessage(content)) << "a non-text value hides the message";
  // Each of these removes the key: no dictionary, an empty one, or one that cannot be serialised.
  // The key is set again before each, so every removal is actually observed.
  for (const std::optional<Dictionary>& removing :
       {std::optional<Dictionary>(), std::optional<Dictionary>(Dictionary{}),
        std::optional<Dictionary>(Dictionary{{"bad", platform::Data{1}}})}) {
    pushkit::setExtensionMessage(content, Dictionary{{"a", "1"}});
    pushkit::setExtensionMessage(content, removing);
    EXPECT_FALSE(content.userInfo().contains("vmr_extension_msg"));
  }
}

TEST(PushContentExtensions, DisturbTypeReads) {
  struct Case {
    Value value;
    OVPushDisturbType expected;
  };
  // Only the integers 1 and 2 map to a type; 0, numbers out of range and text all read as none.
  const Case cases[] = {{Value(1), OVPushDisturbType::today},
                        {Value(2), OVPushDisturbType::next24Hours},
                        {Value(0), OVPushDisturbType::none},
                        {Value(3), OVPushDisturbType::none},
                        {Value("1"), OVPushDisturbType::none}};
  for (const auto& c : cases) {
    platform::UNMutableNotificationContent content;
    content.setUserInfo(Dictionary{{"vmr_disturb_type", c.value}});
    EXPECT_EQ(pushkit::disturbType(content), c.expected);
  }
}

TEST(PushContentExtensions, SetImageURLAppendsAcceptedFilesInOrder) {
  namespace fs = std::filesystem;
  platform::testing::TempHome home;
  const fs::path& dir = home.path();
  for (const char* name : {"a.png", "b.JPG", "c.txt"}) std::ofstream(dir / name) << "img";

  platform::UNMutableNotificationContent content;
  // No URL, a .txt file and a missing file add nothing. The png and the upper-case .JPG are
  // attached in call order, each with its image type.
  pushkit::setImageURL(content, std::nullopt, "none");
  pushkit::setImageURL(content, platform::URL::fileURLWithPath((dir / "a.png").string()), "first");
  pushkit::setImageURL(content, platform::URL::fileURLWithPath((dir / "c.txt").string()),
                       "refused");
  pushkit::setImageURL(content, platform::URL::fileURLWithPath((dir / "gone.png").string()),
                       "missing");
  pushkit::setImageURL(content, platform::URL::fileURLWithPath((dir / "b.JPG").string()), "second");
  ASSERT_EQ(content.attachments().size(), 2u);
  EXPECT_EQ(content.attachments()[0].identifier(), "first");
  EXPECT_EQ(content.attachments()[0].type(), "public.png");
  EXPECT_EQ(content.attachments()[1].identifier(), "second");
  EXPECT_EQ(content.attachments()[1].type(), "public.jpeg");
}

}  // namespace
