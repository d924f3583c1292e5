/*
 * Tests the JSON reader and writer behind JSONSerialization. Text is read into Value trees, whose
 * kinds, key order and handling of repeated keys are checked, and those trees are written back and
 * compared as text. The writer is checked for compact, sorted and pretty output, for escapes and
 * number forms, and for refusing material that JSON cannot hold; printable() is the way to make
 * such values writable. The reader is checked on rejected text, integers past 64 bits, the UTF-8,
 * UTF-16 and UTF-32 encodings, and the error domain and codes it reports. Most read cases go
 * through expectReadsAndWrites, which reads each text and requires the writer to reproduce an
 * expected string.
 */
#include "platform/foundation/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::Dictionary;
using platform::JSONSerialization;
using platform::Value;

// A text for the reader, and what the writer makes of the value read from it.
struct ReadCase {
  // Passed to SCOPED_TRACE, so a failing expectation names its case.
  const char* name;
  std::string text;
  // Compared with the dereferenced result of JSONSerialization::data with default options, so it
  // is the writer's compact form. It can differ from text: repeated keys are merged and -0 is
  // written as 0.
  std::string written;
};

// An ASSERT in a void helper returns from the helper, so the first text that fails to read ends
// the loop and leaves the remaining cases in that list unchecked.
void expectReadsAndWrites(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = JSONSerialization::jsonObject(c.text);
    ASSERT_TRUE(value);
    EXPECT_EQ(JSONSerialization::data(*value), c.written);
  }
}

// The u key holds the largest 64-bit unsigned value and reads as Unsigned, while the negative i
// reads as Integer. The escaped slash in s comes back as a plain slash.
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
  // Each text fails for its own reason: empty input, an unclosed object, a missing value, a
  // trailing comma, a truncated literal, and a single-quoted key.
  for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{'a':1}"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(JSONSerialization::jsonObject(text));
  }
}

// A key repeated in an object keeps its last value at the place of its first, in small objects
// and in large ones alike, and at any depth.
TEST(JSON, RepeatedKeysKeepTheLastValueAtTheFirstPlace) {
  // Forty keys k0 to k39 come first, then three repeats. k7 and k39 get values of other kinds, and
  // k0 gets an object that itself repeats x, so merging is checked across kinds and one level
  // down.
  std::string large = "{";
  for (int i = 0; i < 40; ++i) large += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  large += R"("k7":"again","k39":[1],"k0":{"x":1,"x":2}})";
  // In the expected text, k0 keeps first place with its inner object reduced to x:2. The other
  // keys follow in their first order, with k7 and k39 showing their replacement values in their
  // original slots.
  std::string largeWritten = "{\"k0\":{\"x\":2}";
  for (int i = 1; i < 40; ++i) {
    largeWritten += ",\"k" + std::to_string(i) + "\":" +
                    (i == 7    ? std::string("\"again\"")
                     : i == 39 ? "[1]"
                               : std::to_string(i));
  }
  largeWritten += "}";
  // In "three times" only the last of the three values survives, and "nested" shows the same rule
  // applying to an object inside an array element.
  expectReadsAndWrites({
      {"small", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {"three times", R"({"a":1,"a":"x","a":null,"c":true})", R"({"a":null,"c":true})"},
      {"nested", R"([{"o":{"p":1,"q":2,"p":[]}}])", R"([{"o":{"p":[],"q":2}}])"},
      {"no repeat", R"({"b":1,"a":2})", R"({"b":1,"a":2})"},
      {"large", large, largeWritten},
  });
}

// The reader builds each kind of value in place, at every depth: what it builds writes back as
// the same text (keys in their order, texts of every length and escape, numbers of each kind).
TEST(JSON, BuildsEveryShapeInPlace) {
  // Builds 200 alternating levels: even i opens an array and odd i opens an object with key d. The
  // levels are closed in reverse order of i so that each closer matches its opener, and the
  // innermost value is 0.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += i % 2 ? "{\"d\":" : "[";
  deep += "0";
  for (int i = 199; i >= 0; --i) deep += i % 2 ? "}" : "]";
  // 5000 characters, far longer than the 15- and 16-character texts placed beside it, so a text
  // well past both sides of the length named in the case title is also written back.
  const std::string longText(5000, 'x');
  expectReadsAndWrites({
      {"empty containers", R"([[],{},[{}],{"a":[],"b":{}}])", R"([[],{},[{}],{"a":[],"b":{}}])"},
      {"scalars in an array", R"([null,true,false,0,-0,1.5,-7,"",9223372036854775807])",
       R"([null,true,false,0,0,1.5,-7,"",9223372036854775807])"},
      {"unsigned beyond the signed range", "[9223372036854775808,18446744073709551615]",
       "[9223372036854775808,18446744073709551615]"},
      {"texts around the inline length",
       R"(["123456789012345","1234567890123456",")" + longText + "\"]",
       R"(["123456789012345","1234567890123456",")" + longText + "\"]"},
      {"escapes in texts and keys", R"({"k\n\u00e9\ud83d\udd25":"a\"b\\c\/d\t\u0000e"})",
       "{\"k\\n\u00e9\U0001F525\":\"a\\\"b\\\\c\\/d\\t\\u0000e\"}"},
      {"keys of one length and the same ends", R"({"abcde":1,"abXde":2,"aXcXe":3})",
       R"({"abcde":1,"abXde":2,"aXcXe":3})"},
      {"keys equal only once unescaped", R"({"ab":1,"a\u0062":2})", R"({"ab":2})"},
      {"empty keys", R"({"":1,"a":2,"":3})", R"({"":3,"a":2})"},
      {"a key that is a prefix of another", R"({"a":1,"aa":2,"aaa":3,"a":4})",
       R"({"a":4,"aa":2,"aaa":3})"},
      {"sixteen keys, the last repeating the first",
       R"({"a":0,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"i":8,"j":9,"k":10,"l":11,"m":12,)"
       R"("n":13,"o":14,"a":15})",
       R"({"a":15,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"i":8,"j":9,"k":10,"l":11,"m":12,)"
       R"("n":13,"o":14})"},
      {"seventeen keys, the last repeating the first",
       R"({"a":0,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"i":8,"j":9,"k":10,"l":11,"m":12,)"
       R"("n":13,"o":14,"p":15,"a":16})",
       R"({"a":16,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"i":8,"j":9,"k":10,"l":11,"m":12,)"
       R"("n":13,"o":14,"p":15})"},
      {"nesting two hundred deep", deep, deep},
  });
  // A text, once read, is its own: it outlives the reader's buffers, which the next text reuses.
  auto first = JSONSerialization::jsonObject(R"(["a text longer than the inline buffer"])");
  ASSERT_TRUE(first);
  // Only the success of this second read matters; its value is dropped at once.
  ASSERT_TRUE(JSONSerialization::jsonObject(R"(["something else entirely, and longer too"])"));
  EXPECT_EQ(*(*first->asArray())[0].asString(), "a text longer than the inline buffer");
}

// Text is written as it is, but for the double quote, the backslash, "/" and control characters.
TEST(JSON, WritesEscapesInsideAndAroundPlainRuns) {
  const std::string control("\x01\x1f", 2);
  // Each element exercises one escape path: backslash, quote, the four short escapes, control
  // bytes before plain text, UTF-8 passed through unchanged with only the slash escaped, and the
  // empty text.
  EXPECT_EQ(*JSONSerialization::data(platform::Array{"a\\b", "\"", "\t\b\f\r", control + "x",
                                                     "caf\u00e9 \u2728 /end", ""}),
            "[\"a\\\\b\",\"\\\"\",\"\\t\\b\\f\\r\",\"\\u0001\\u001fx\",\"caf\u00e9 \u2728 "
            "\\/end\",\"\"]");
  std::string body;
  // appendQuoted adds to the end of body. With escapeSlash false the slash passes through, while
  // data() escaped it in the expectation above.
  JSONSerialization::appendQuoted(body, "a/b", /*escapeSlash=*/false);
  EXPECT_EQ(body, R"("a/b")");
}

TEST(JSON, WritesCompactWithEscapedSlashInInsertionOrder) {
  // The Dictionary keeps insertion order z, a, m. The double 3.0 is written as 3, with no
  // fraction.
  Value v(Dictionary{{"z", "a/b\"c\n"}, {"a", platform::Array{1, 2.5, true, nullptr}}, {"m", 3.0}});
  EXPECT_EQ(*JSONSerialization::data(v), R"({"z":"a\/b\"c\n","a":[1,2.5,true,null],"m":3})");
  // sortedKeys changes only the output order, to a, m, z; the value itself is unchanged.
  EXPECT_EQ(*JSONSerialization::data(v, JSONSerialization::sortedKeys),
            R"({"a":[1,2.5,true,null],"m":3,"z":"a\/b\"c\n"})");
}

TEST(JSON, PrettyPrintsWithTwoSpacesAndSpacedColon) {
  // The expected output indents two spaces per level, puts a space on both sides of the colon and
  // each array element on its own line, and writes an empty dictionary as {} with nothing inside.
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
  // With options 0 the top level must be an array or a dictionary, so a bare text fails until
  // fragmentsAllowed is passed, as the last line shows. Dates, bytes, infinite doubles and Object
  // values fail even when nested.
  const Case cases[] = {
      {"top-level text", Value("x"), 0},
      {"date inside", Value(Dictionary{{"d", platform::Date{1}}}), 0},
      {"bytes inside", Value(platform::Array{platform::Data{1, 2}}), 0},
      {"infinite number", Value(Dictionary{{"d", 1.0 / 0.0}}), 0},
      {"object inside", Value(Dictionary{{"o", platform::Object{}}}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // isValidJSONObject and data must agree, so every case fails both of them.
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

// Every number the writer accepts reads back as the same number: unsigned values above 2^63 are
// written exactly, and whole doubles beyond the 64-bit integers keep an exponent.
TEST(JSON, EveryWrittenNumberReadsBackEqual) {
  struct Case {
    const char* name;
    Value value;
    const char* text;
  };
  // Whole doubles below 1e15 are written with no exponent or fraction. Those at 2^64 and beyond
  // keep an exponent, so they read back as doubles. Negative zero is written as -0.0 so that its
  // sign survives, while positive zero is written as 0.
  const Case cases[] = {
      {"2^63 + 1", Value(9223372036854775809ull), "[9223372036854775809]"},
      {"uint64 max", Value(18446744073709551615ull), "[18446744073709551615]"},
      {"int64 min", Value(static_cast<long long>(-9223372036854775807ll - 1)),
       "[-9223372036854775808]"},
      {"whole double 2^64", Value(18446744073709551616.0), "[1.8446744073709552e+19]"},
      {"whole double -2^64", Value(-18446744073709551616.0), "[-1.8446744073709552e+19]"},
      {"whole double 1e20", Value(1e20), "[1e+20]"},
      {"whole double below 1e15", Value(123456789012345.0), "[123456789012345]"},
      {"fraction", Value(0.1), "[0.1]"},
      {"negative zero", Value(-0.0), "[-0.0]"},
      {"positive zero", Value(0.0), "[0]"},
      {"largest double", Value(1.7976931348623157e308), "[1.7976931348623157e+308]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each value is wrapped in an array, because a bare number is refused without
    // fragmentsAllowed.
    auto text = JSONSerialization::data(Value(platform::Array{c.value}));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.text);
    auto back = JSONSerialization::jsonObject(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back->asArray())[0], c.value);
    // The sign bit is checked apart from equality, so negative zero must come back negative and
    // positive zero positive.
    EXPECT_EQ(std::signbit(*(*back->asArray())[0].asNumber()), std::signbit(*c.value.asNumber()));
  }
}

// Integers beyond 64 bits do not fail the document: they read as doubles, as the platform's
// reader keeps them.
TEST(JSON, IntegersBeyondSixtyFourBitsReadAsDoubles) {
  // low is one below int64 min and high is one above uint64 max, so both overflow the integer
  // kinds and read as doubles. The same digits in a string stay text, and 1.5e3 reads as a double.
  // The 23-digit integer reads as the double that the test expects to equal 1e23.
  auto v = JSONSerialization::jsonObject(
      R"({"low":-9223372036854775809,"high":18446744073709551616,"s":"18446744073709551616",)"
      R"("f":1.5e3,"n":[-1,99999999999999999999999]})");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["low"]->kind(), Value::Kind::Double);
  EXPECT_EQ(*(*v)["low"]->asDouble(), -9223372036854775809.0);
  EXPECT_EQ(*(*v)["high"]->asDouble(), 18446744073709551616.0);
  EXPECT_EQ(*(*v)["s"]->asString(), "18446744073709551616") << "text is left alone";
  EXPECT_EQ(*(*v)["f"]->asDouble(), 1500.0);
  EXPECT_EQ((*(*v)["n"]->asArray())[1], Value(1e23));
  // 1e400 is beyond the largest double, so unlike the overlong integers it fails the whole read.
  EXPECT_FALSE(JSONSerialization::jsonObject("[1e400]")) << "a number no double holds still fails";
}

// The reader takes UTF-8 with or without its byte-order mark, and UTF-16 and UTF-32 in either
// byte order, told apart by the mark or by the zero bytes.
TEST(JSON, ReadsTheEncodingsThePlatformReads) {
  // encode writes each code point in unit bytes, most significant byte first when big is set,
  // after an optional 0xFEFF mark. With 2-byte units, a code point above 0xFFFF is split into a
  // surrogate pair.
  auto encode = [](std::u32string_view text, int unit, bool big, bool mark) {
    std::string out;
    auto put = [&](char32_t code) {
      for (int i = 0; i < unit; ++i) {
        // shift selects the byte to write. For unit 2 big-endian, i=0 takes bits 8 to 15 and i=1
        // takes bits 0 to 7; little-endian takes them in the reverse order.
        const int shift = 8 * (big ? unit - 1 - i : i);
        out += static_cast<char>((code >> shift) & 0xFF);
      }
    };
    if (mark) put(0xFEFF);
    for (char32_t c : text) {
      if (unit == 2 && c > 0xFFFF) {
        // Worked example for U+1F600: 0x1F600-0x10000 is 0xF600, and 0xF600>>10 is 0x3D, giving
        // 0xD83D. 0xF600&0x3FF is 0x200, giving 0xDE00.
        put(0xD800 + ((c - 0x10000) >> 10));
        put(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        put(c);
      }
    }
    return out;
  };
  const std::u32string text = U"{\"k\":\"\u00e9\U0001F600\"}";
  // Holds the é and U+1F600 of text as UTF-8 bytes, so every encoding must be converted to UTF-8
  // on reading.
  const Value expected(Dictionary{{"k", "\xc3\xa9\xf0\x9f\x98\x80"}});
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Cases without a mark depend on the zero bytes: the first character { is ASCII, so its zero
  // high bytes come first in big-endian and last in little-endian.
  const Case cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBF{\"k\":\"\xc3\xa9\xf0\x9f\x98\x80\"}"},
      {"UTF-16 BE", encode(text, 2, true, false)},
      {"UTF-16 LE", encode(text, 2, false, false)},
      {"UTF-16 LE with mark", encode(text, 2, false, true)},
      {"UTF-32 BE with mark", encode(text, 4, true, true)},
      {"UTF-32 LE", encode(text, 4, false, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = JSONSerialization::jsonObject(c.bytes);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, expected);
  }
  // Dropping the first byte of the big-endian UTF-16 text leaves an odd length, which must fail
  // rather than be read some other way.
  EXPECT_FALSE(JSONSerialization::jsonObject(encode(text, 2, true, false).substr(1)))
      << "an odd number of bytes is not UTF-16";
  // Read as big-endian UTF-16, these four bytes are { followed by 0xD800 with no low surrogate
  // after it.
  EXPECT_FALSE(JSONSerialization::jsonObject(std::string("\x00{\xD8\x00", 4)))
      << "a lone surrogate is not text";
}

TEST(JSON, TextThatIsNotUTF8IsNeverWritten) {
  // A value, a key and an array element each hold bytes that are not valid UTF-8. The writer must
  // refuse all three, while printable must make them writable.
  for (const Value& value : {Value(Dictionary{{"k", "caf\xe9"}}), Value(Dictionary{{"\xff", 1}}),
                             Value(platform::Array{"ok", "\xc3"})}) {
    EXPECT_FALSE(JSONSerialization::data(value));
    const Value printable = JSONSerialization::printable(value);
    auto text = JSONSerialization::data(printable);
    ASSERT_TRUE(text) << "printable repairs the text";
    // The substituted sequence must appear in the written text, showing that printable replaced
    // the bad bytes rather than dropping the entry.
    EXPECT_NE(text->find("\xef\xbf\xbd"), std::string::npos);
  }
}

TEST(JSON, ReadingOptionsAndReportedErrors) {
  platform::Error error;
  // 12 on its own is a fragment. Without fragmentsAllowed it fails with the corrupt-read code;
  // with the option it reads as Value(12).
  EXPECT_FALSE(JSONSerialization::jsonObject("12", 0, &error));
  EXPECT_EQ(error.domain, platform::NSCocoaErrorDomain);
  EXPECT_EQ(error.code, platform::NSPropertyListReadCorruptError);
  EXPECT_EQ(*JSONSerialization::jsonObject("12", JSONSerialization::fragmentsAllowed, &error),
            Value(12));
  // Clears error so that the next checks see only what the following call writes.
  error = {};
  EXPECT_FALSE(
      JSONSerialization::jsonObject("{\"a\":", JSONSerialization::fragmentsAllowed, &error));
  EXPECT_EQ(error.code, platform::NSPropertyListReadCorruptError);
  EXPECT_EQ(error.localizedDescription(),
            "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
  // A write failure carries the write-invalid code, which is a different code from the read
  // failures above.
  EXPECT_FALSE(JSONSerialization::data(Value("text"), 0, &error));
  EXPECT_EQ(error.code, platform::NSPropertyListWriteInvalidError);
}

}  // namespace

namespace {

// Each non-JSON kind gets a writable replacement. Dates become their seconds as a number, Data
// becomes a byte-count text, the Object becomes the text given as its last field, and NaN becomes
// null. The same happens inside arrays.
TEST(JSON, PrintableMakesAnyValueWritable) {
  Value v(Dictionary{{"when", platform::Date{1.5}},
                     {"bytes", platform::Data{1, 2, 3}},
                     {"object", platform::Object{nullptr, "URL", "https://x"}},
                     {"nan", 0.0 / 0.0},
                     {"list", platform::Array{platform::Date{2}, "t"}}});
  EXPECT_FALSE(JSONSerialization::data(v));
  // The slashes in the Object's text come out escaped, as every text written by data() is.
  EXPECT_EQ(*JSONSerialization::data(JSONSerialization::printable(v)),
            R"({"when":1.5,"bytes":"<3 bytes>","object":"https:\/\/x","nan":null,"list":[2,"t"]})");
  // Passed as printable's second argument, this lambda replaces the default handling of dates, so
  // Date{7} becomes the text t=7.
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
        // find gives the index of c among the five control characters, and that index picks the
        // letter at the same place. For example, \t is at index 4, which maps to t.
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
  // Every byte value is placed alone in a run of 24 a's. Positions 7, 8, 9, 15, 16 and 23 sit at
  // and beside multiples of 8, and 0 is the start, so word-at-a-time skipping must find the byte
  // wherever it falls. Non-ASCII bytes must also pass through unchanged.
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
