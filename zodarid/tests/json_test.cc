/*
 * Exercises the JSON wrapper and its parser and writer helpers through their outcomes. A small
 * parse() helper turns text into a JSON; when parsing fails it records a test failure and returns
 * an empty JSON. The tests check typed reads with and without defaults, and list and dictionary
 * reads that succeed only when every element converts. They also check in-place assignments keyed
 * by strings or by an enum's raw value, and the error kinds, description texts and wrapped causes
 * that parsing and writing report.
 */
#include "OrvantaZodaRid/json.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/json.h"

namespace {

using platform::Value;
using zodarid::JSON;
using zodarid::JSONUtils;
using ParseError = zodarid::JSONUtils::ParseError;

JSON parse(std::string_view text) {
  auto parsed = JSONUtils::parseJSON(text, 0);
  // The EXPECT records the failure, but the helper still returns an empty JSON so the calling test
  // can go on.
  EXPECT_TRUE(parsed) << text;
  return parsed ? parsed.value() : JSON();
}

TEST(JSON, TypedReadsConvertOnlyWhatTheTypeAccepts) {
  const JSON json =
      parse(R"({"t":true,"f":false,"one":1,"pos":3.7,"neg":-3.7,"text":"12","null":null})");
  struct Row {
    const char* key;
    std::optional<std::string> text;
    std::optional<bool> flag;
    std::optional<long> integer;
    std::optional<double> real;
  };
  // A boolean reads as an integer and as a real (true gives 1 and 1.0), but numbers never read as
  // bool. Reals truncate toward zero, so 3.7 gives 3 and -3.7 gives -3, and the string "12" never
  // becomes a number.
  const Row rows[] = {
      {"t", std::nullopt, true, 1, 1.0},
      {"f", std::nullopt, false, 0, 0.0},
      {"one", std::nullopt, std::nullopt, 1, 1.0},
      {"pos", std::nullopt, std::nullopt, 3, 3.7},
      {"neg", std::nullopt, std::nullopt, -3, -3.7},
      {"text", "12", std::nullopt, std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(json.get<std::string>(row.key), row.text);
    EXPECT_EQ(json.get<bool>(row.key), row.flag);
    EXPECT_EQ(json.get<long>(row.key), row.integer);
    EXPECT_EQ(json.get<long long>(row.key), row.integer);
    EXPECT_EQ(json.get<double>(row.key), row.real);
    // An NSNumber can be read exactly where a double read succeeds.
    EXPECT_EQ(json.get<platform::NSNumber>(row.key).has_value(), row.real.has_value());
    // Defaulted forms fall back to the type's default value.
    EXPECT_EQ(json.value<std::string>(row.key), row.text.value_or(""));
    EXPECT_EQ(json.value<bool>(row.key), row.flag.value_or(false));
    EXPECT_EQ(json.value<long>(row.key), row.integer.value_or(0));
    EXPECT_EQ(json.value<double>(row.key), row.real.value_or(0.0));
  }
  EXPECT_EQ(json.value<platform::NSNumber>("one"), platform::NSNumber(1));
  // The defaulted NSNumber read of a string falls back to zero.
  EXPECT_EQ(json.value<platform::NSNumber>("text"), platform::NSNumber(0));
}

TEST(JSON, ListsAndDictionariesAreAllOrNothing) {
  const JSON json = parse(
      R"({"list":[1,2],"dicts":[{"a":1},{"b":2}],"mixed":[{"a":1},{"b":2},3],"nested":{"x":1}})");
  // The list reads as longs only as a whole: read as strings it fails instead of giving a partial
  // list, and the defaulted form gives an empty vector.
  EXPECT_EQ(json.get<std::vector<long>>("list"), (std::vector<long>{1, 2}));
  EXPECT_FALSE(json.get<std::vector<std::string>>("list"));
  EXPECT_EQ(json.value<std::vector<std::string>>("list"), std::vector<std::string>{});
  EXPECT_EQ(json.get<platform::Array>("list")->size(), 2u);
  using LongMap = std::map<std::string, long>;
  EXPECT_EQ(json.get<LongMap>("nested"), (LongMap{{"x", 1}}));
  // Dictionaries follow the same all-or-nothing rule: {"x":1} reads as string-to-long but not as
  // string-to-string.
  EXPECT_FALSE((json.get<std::map<std::string, std::string>>("nested")));
  EXPECT_EQ(json.get<JSON>("nested")->value<long>("x"), 1);
  // A JSON read needs a dictionary, so a list gives nullopt.
  EXPECT_FALSE(json.get<JSON>("list"));

  const std::vector<JSON> dicts = json.mapArray("dicts");
  ASSERT_EQ(dicts.size(), 2u);
  EXPECT_EQ(dicts[0].value<long>("a"), 1);
  EXPECT_EQ(dicts[1].value<long>("b"), 2);
  // "mixed" holds one element that is not a dictionary, so mapArray returns nothing at all rather
  // than the two dictionaries.
  EXPECT_TRUE(json.mapArray("mixed").empty());
  EXPECT_TRUE(json.mapArray("missing").empty());
  EXPECT_EQ(json.mapArray("dicts", [](const JSON& j) { return j.dictionary().size(); }),
            (std::vector<std::size_t>{1, 1}));

  int calls = 0;
  // map on a missing key still calls the transform, exactly once, with an empty JSON, and returns
  // what the transform returns.
  EXPECT_TRUE(json.map("missing", [&](const JSON& j) {
    ++calls;
    return j.isEmpty();
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(json.map("nested", [](const JSON& j) { return j.value<long>("x"); }), 1);
  // Exceptions of a transform pass unchanged; no partial list comes back.
  EXPECT_THROW(json.mapArray("dicts",
                             [](const JSON& j) -> int {
                               // Throwing on the second element, the one with "b", shows that the
                               // exception leaves mapArray unchanged.
                               if (j.get<long>("b")) throw std::runtime_error("b");
                               return 0;
                             }),
               std::runtime_error);

  // Only the dictionary survives the transform, under its key.
  auto sizes = json.compactMapValues([](const Value& v) {
    // Only values that are dictionaries produce a size; the others return nullopt and are left out
    // of the result.
    return v.asDictionary() ? std::optional<std::size_t>(v.asDictionary()->size()) : std::nullopt;
  });
  EXPECT_EQ(sizes, (std::map<std::string, std::size_t>{{"nested", 1}}));
}

enum class Key { score };
std::string_view rawValue(Key) { return "score"; }

TEST(JSON, AssignmentsStoreTheValueItself) {
  // When the initialiser list repeats a key, the later value wins, so "a" reads as 2.
  JSON json{{"a", 1}, {"a", 2}, {"text", "x"}};
  EXPECT_EQ(json.value<long>("a"), 2);

  json.assign<bool>("flag", true);
  EXPECT_EQ(json.get<bool>("flag"), true);
  json.assign<long>("one", 1);
  // A value stored as a long is not readable as bool, although a stored bool does read as a long.
  EXPECT_FALSE(json.get<bool>("one"));

  // Optional form: nothing removes the key.
  json.assign<long>("one", std::nullopt);
  EXPECT_FALSE(json.dictionary().contains("one"));

  // In place: the defaulted form stores the changed default; the optional form removes a value
  // that does not convert.
  json.modify<long>("count", [](long& n) { n += 1; });
  EXPECT_EQ(json.get<long>("count"), 1);
  // "text" holds "x", which does not convert to long, so the closure gets nullopt; since the
  // closure leaves it empty, the key is removed.
  json.modifyOptional<long>("text", [](std::optional<long>&) {});
  EXPECT_FALSE(json.dictionary().contains("text"));

  // A JSON assigned as a JSON stays a JSON: not readable as a dictionary, not writable as JSON.
  json.assign<JSON>("inner", JSON{{"x", 1}});
  // The value is stored as a JSON, not as a dictionary, so get<JSON> fails while conditionalCast
  // recovers it, and json2String refuses the enclosing dictionary.
  EXPECT_FALSE(json.get<JSON>("inner"));
  EXPECT_EQ(zodarid::conditionalCast<JSON>(*json.dictionary().find("inner")), (JSON{{"x", 1}}));
  EXPECT_FALSE(JSONUtils::json2String(Value(json.dictionary())));

  // Keys given by their raw value.
  json.assign<long>(Key::score, 9);
  EXPECT_EQ(json.value<long>("score"), 9);
  json.setValue(std::nullopt, Key::score);
  EXPECT_FALSE(json.get<long>(Key::score));

  // "one", "text" and "score" are already gone, so removing these four keys leaves the JSON empty.
  for (const char* key : {"a", "flag", "count", "inner"}) json.removeValue(key);
  EXPECT_TRUE(json.isEmpty());
}

TEST(JSONUtils, FailuresAndTheirTexts) {
  struct Case {
    const char* name;
    std::optional<ParseError> error;
    ParseError::Case kind;
    const char* text;
  };
  platform::Dictionary badUTF8{{"a", "\xff"}};
  // Each case takes the error from a failing call; even with fragmentsAllowed, "12" fails because
  // the top level must be a dictionary.
  const Case cases[] = {
      {"fragment write", JSONUtils::jsonToString(Value("text"), 0).error(),
       ParseError::Case::invalidObject, "invalid json object"},
      {"invalid utf-8", JSONUtils::jsonToString(Value(badUTF8), 0).error(),
       ParseError::Case::internalError, "internal error: utf8 encode error"},
      {"list at top", JSONUtils::parseJSON(std::string_view("[1,2]"), 0).error(),
       ParseError::Case::internalError, "internal error: json top level is not a dictionary"},
      {"allowed fragment",
       JSONUtils::parseJSON(std::string_view("12"), platform::JSONSerialization::fragmentsAllowed)
           .error(),
       ParseError::Case::internalError, "internal error: json top level is not a dictionary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error->kind(), c.kind);
    // errorDescription, description and localizedDescription must all give the same text.
    EXPECT_EQ(c.error->errorDescription(), c.text);
    EXPECT_EQ(c.error->description(), c.text);
    EXPECT_EQ(c.error->localizedDescription(), c.text);
  }
  const ParseError reader = JSONUtils::parseJSON(std::string_view("not json"), 0).error();
  ASSERT_EQ(reader.kind(), ParseError::Case::internalError);
  // Text that is not JSON at all wraps the platform reader's error, and the description begins
  // with that error's domain and code.
  ASSERT_TRUE(reader.wrapped()->is<platform::Error>());
  EXPECT_EQ(reader.wrapped()->as<platform::Error>()->code,
            platform::NSPropertyListReadCorruptError);
  EXPECT_EQ(reader.errorDescription().rfind(
                "internal error: Error Domain=NSCocoaErrorDomain Code=3840", 0),
            0u);
  // A list at the top level wraps a ParseError instead of a platform error.
  EXPECT_TRUE(
      JSONUtils::parseJSON(std::string_view("[1,2]"), 0).error().wrapped()->as<ParseError>());

  EXPECT_FALSE(JSONUtils::json2String(Value("text")));
  EXPECT_FALSE(JSONUtils::json2String(Value(badUTF8)));
  // The writer escapes a forward slash as "\/".
  EXPECT_EQ(JSONUtils::json2String(Value(platform::Dictionary{{"u", "a/b"}})), R"({"u":"a\/b"})");
  // With sortedKeys the keys come out in order, "a" before "b".
  EXPECT_EQ(JSONUtils::jsonToString(Value(platform::Dictionary{{"b", 1}, {"a", true}}),
                                    platform::JSONSerialization::sortedKeys)
                .value(),
            R"({"a":true,"b":1})");
}

}  // namespace
