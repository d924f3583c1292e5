#include "platform/foundation/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using platform::Dictionary;
using platform::JSONSerialization;
using platform::Value;

TEST(JSON, ReadsEveryKind) {
  auto v = JSONSerialization::jsonObject(
      R"({"s":"t\/x","i":-3,"u":18446744073709551615,"d":2.5,"b":true,"n":null,"a":[1,"2"],"o":{}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(*(*v)["s"]->asString(), "t/x");
  EXPECT_EQ((*v)["i"]->kind(), Value::Kind::Integer);
  EXPECT_EQ((*v)["u"]->kind(), Value::Kind::Unsigned);
  EXPECT_EQ((*v)["d"]->kind(), Value::Kind::Double);
  EXPECT_EQ((*v)["b"]->kind(), Value::Kind::Bool);
  EXPECT_TRUE((*v)["n"]->isNull());
  EXPECT_EQ((*v)["a"]->asArray()->size(), 2u);
  EXPECT_TRUE((*v)["o"]->asDictionary()->empty());
}

TEST(JSON, RejectsInvalidText) {
  for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{'a':1}"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(JSONSerialization::jsonObject(text));
  }
}

TEST(JSON, WritesCompactWithEscapedSlashInInsertionOrder) {
  Value v(Dictionary{{"z", "a/b\"c\n"}, {"a", platform::Array{1, 2.5, true, nullptr}}, {"m", 3.0}});
  EXPECT_EQ(*JSONSerialization::data(v), R"({"z":"a\/b\"c\n","a":[1,2.5,true,null],"m":3})");
  EXPECT_EQ(*JSONSerialization::data(v, JSONSerialization::sortedKeys),
            R"({"a":[1,2.5,true,null],"m":3,"z":"a\/b\"c\n"})");
}

TEST(JSON, PrettyPrintsWithTwoSpacesAndSpacedColon) {
  Value v(Dictionary{{"a", platform::Array{1}}, {"b", Dictionary{}}});
  EXPECT_EQ(*JSONSerialization::data(v, JSONSerialization::prettyPrinted),
            "{\n  \"a\" : [\n    1\n  ],\n  \"b\" : {}\n}");
}

TEST(JSON, RefusesNonJSONMaterial) {
  struct Case {
    const char* name;
    Value value;
    unsigned options;
  };
  const Case cases[] = {
      {"top-level text", Value("x"), 0},
      {"date inside", Value(Dictionary{{"d", platform::Date{1}}}), 0},
      {"bytes inside", Value(platform::Array{platform::Data{1, 2}}), 0},
      {"infinite number", Value(Dictionary{{"d", 1.0 / 0.0}}), 0},
      {"object inside", Value(Dictionary{{"o", platform::Object{}}}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(JSONSerialization::isValidJSONObject(c.value, c.options));
    EXPECT_FALSE(JSONSerialization::data(c.value, c.options));
  }
  EXPECT_EQ(*JSONSerialization::data(Value("x"), JSONSerialization::fragmentsAllowed), "\"x\"");
}

TEST(JSON, RoundTripsThroughTextUnchanged) {
  const char* text = R"({"k":[{"x":-1,"y":"\u00e9"}],"e":"","big":12345678901234})";
  auto v = JSONSerialization::jsonObject(text);
  ASSERT_TRUE(v);
  auto again = JSONSerialization::jsonObject(*JSONSerialization::data(*v));
  ASSERT_TRUE(again);
  EXPECT_EQ(*v, *again);
}

TEST(JSON, ReadingOptionsAndReportedErrors) {
  platform::Error error;
  EXPECT_FALSE(JSONSerialization::jsonObject("12", 0, &error));
  EXPECT_EQ(error.domain, platform::NSCocoaErrorDomain);
  EXPECT_EQ(error.code, platform::NSPropertyListReadCorruptError);
  EXPECT_EQ(*JSONSerialization::jsonObject("12", JSONSerialization::fragmentsAllowed, &error),
            Value(12));
  error = {};
  EXPECT_FALSE(
      JSONSerialization::jsonObject("{\"a\":", JSONSerialization::fragmentsAllowed, &error));
  EXPECT_EQ(error.code, platform::NSPropertyListReadCorruptError);
  EXPECT_EQ(error.localizedDescription(),
            "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
  EXPECT_FALSE(JSONSerialization::data(Value("text"), 0, &error));
  EXPECT_EQ(error.code, platform::NSPropertyListWriteInvalidError);
}

}  // namespace

namespace {

TEST(JSON, PrintableMakesAnyValueWritable) {
  Value v(Dictionary{{"when", platform::Date{1.5}},
                     {"bytes", platform::Data{1, 2, 3}},
                     {"object", platform::Object{nullptr, "URL", "https://x"}},
                     {"nan", 0.0 / 0.0},
                     {"list", platform::Array{platform::Date{2}, "t"}}});
  EXPECT_FALSE(JSONSerialization::data(v));
  EXPECT_EQ(*JSONSerialization::data(JSONSerialization::printable(v)),
            R"({"when":1.5,"bytes":"<3 bytes>","object":"https:\/\/x","nan":null,"list":[2,"t"]})");
  auto asText = [](const platform::Date& d) {
    return Value("t=" + std::to_string(int(d.secondsSince1970)));
  };
  EXPECT_EQ(*JSONSerialization::data(
                JSONSerialization::printable(Value(platform::Array{platform::Date{7}}), asText)),
            R"(["t=7"])");
}

}  // namespace

// Strings are quoted the same wherever the characters that need escapes fall, also within runs
// of plain text skipped a word at a time.
TEST(JSON, QuotesEveryCharacterAtEveryPosition) {
  auto byHand = [](std::string_view text, bool slash) {
    std::string out = "\"";
    for (unsigned char c : text) {
      if (c == '"') {
        out += "\\\"";
      } else if (c == '\\') {
        out += "\\\\";
      } else if (c == '/' && slash) {
        out += "\\/";
      } else if (c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
        out += '\\';
        out += "bfnrt"[std::string_view("\b\f\n\r\t").find(static_cast<char>(c))];
      } else if (c < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out + "\"";
  };
  for (int c = 0; c < 256; ++c) {
    for (std::size_t position : {0, 3, 7, 8, 9, 15, 16, 23}) {
      std::string text(24, 'a');
      text[position] = static_cast<char>(c);
      for (bool slash : {true, false}) {
        SCOPED_TRACE(std::to_string(c) + " at " + std::to_string(position));
        std::string out;
        platform::JSONSerialization::appendQuoted(out, text, slash);
        ASSERT_EQ(out, byHand(text, slash));
      }
    }
  }
}
